// The clipboard plug-in's page API: __TORVALE_BRIDGE__.clipboardManager.
(function () {
  'use strict';
  const bridge = window.__TORVALE_BRIDGE__;
  if (!bridge || bridge.clipboardManager) return;
  const invoke = bridge.core.invoke;
  bridge.clipboardManager = Object.freeze({
    readText: function () { return invoke('plugin:clipboard-manager|read_text', {}); },
    writeText: function (text) {
      return invoke('plugin:clipboard-manager|write_text', { text: String(text) });
    },
  });
})();
