// The opener plug-in's page API: __SHELL_BRIDGE__.opener.
//
//   openUrl(url, openWith)  plugin:opener|open_url            { url, with? }  -> Promise<null>
//   revealItemInDir(path)   plugin:opener|reveal_item_in_dir  { paths: [path, ...] }
//
// openUrl hands the address to the desktop's default application; addresses outside the
// plug-in's scope, and any program named in openWith, are refused. revealItemInDir shows a file
// (or each file of a list) in the desktop's file manager and settles once the desktop answered.
(function () {
  'use strict';
  const bridge = window.__SHELL_BRIDGE__;
  if (!bridge || bridge.opener) return;
  const invoke = bridge.core.invoke;
  const isArray = Array.isArray;

  bridge.opener = Object.freeze({
    openUrl: function (url, openWith) {
      const args = { url: String(url) };
      if (openWith !== undefined && openWith !== null) args.with = String(openWith);
      return invoke('plugin:opener|open_url', args);
    },
    revealItemInDir: function (path) {
      const paths = isArray(path) ? path.map(String) : [String(path)];
      return invoke('plugin:opener|reveal_item_in_dir', { paths: paths });
    },
  });
})();
