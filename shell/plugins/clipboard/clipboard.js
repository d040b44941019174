// The clipboard plug-in's page API: __SHELL_BRIDGE__.clipboardManager.
//
//   readText()       plugin:clipboard-manager|read_text   {}        -> Promise<string>
//   writeText(text)  plugin:clipboard-manager|write_text  { text }  -> Promise<null>
//
// readText rejects with the plug-in's error text when the clipboard holds no text.
(function () {
  'use strict';
  const bridge = window.__SHELL_BRIDGE__;
  if (!bridge || bridge.clipboardManager) return;
  const invoke = bridge.core.invoke;
  bridge.clipboardManager = Object.freeze({
    readText: function () { return invoke('plugin:clipboard-manager|read_text', {}); },
    writeText: function (text) {
      return invoke('plugin:clipboard-manager|write_text', { text: String(text) });
    },
  });
})();
