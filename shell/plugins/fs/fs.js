// The file-system plug-in's page API: __SHELL_BRIDGE__.fs. Each function sends its command with
// the path (a path text or a "file:" address; a URL object is sent as its address) and returns
// the command's promise. This application grants no path to the plug-in, so every call rejects
// with the plug-in's answer, "path outside the allowed scope: " and the path as sent.
//
//   exists(path)                   plugin:fs|exists               { path }
//   mkdir(path, options)           plugin:fs|mkdir                { path, options }
//   readDir(path)                  plugin:fs|read_dir             { path }
//   readFile(path)                 plugin:fs|read_file            { path }
//   readTextFile(path)             plugin:fs|read_text_file       { path }
//   readTextFileLines(path)        plugin:fs|read_text_file_lines { path }
//   writeFile(path, bytes, opts)   plugin:fs|write_file           { path, data: [byte, ...], options }
//   writeTextFile(path, text, opts) plugin:fs|write_text_file     { path, data: text, options }
//   open(path, options)            plugin:fs|open                 { path, options }
(function () {
  'use strict';
  const bridge = window.__SHELL_BRIDGE__;
  if (!bridge || bridge.fs) return;
  const invoke = bridge.core.invoke;
  const toArray = Array.from;

  function send(command, path, extra) {
    const args = { path: String(path) };
    if (extra) Object.keys(extra).forEach(function (k) { if (extra[k] !== undefined) args[k] = extra[k]; });
    return invoke('plugin:fs|' + command, args);
  }

  bridge.fs = Object.freeze({
    exists: function (path) { return send('exists', path); },
    mkdir: function (path, options) { return send('mkdir', path, { options: options }); },
    readDir: function (path) { return send('read_dir', path); },
    readFile: function (path) { return send('read_file', path); },
    readTextFile: function (path) { return send('read_text_file', path); },
    readTextFileLines: function (path) { return send('read_text_file_lines', path); },
    writeFile: function (path, data, options) {
      return send('write_file', path, { data: data === undefined ? [] : toArray(data), options: options });
    },
    writeTextFile: function (path, data, options) {
      return send('write_text_file', path, { data: String(data), options: options });
    },
    open: function (path, options) { return send('open', path, { options: options }); },
  });
})();
