// The dialog plug-in's page API: __TORVALE_BRIDGE__.dialog.
(function () {
  'use strict';
  const bridge = window.__TORVALE_BRIDGE__;
  if (!bridge || bridge.dialog) return;
  bridge.dialog = Object.freeze({});
})();
