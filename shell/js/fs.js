// The fs plug-in's page API: __TORVALE_BRIDGE__.fs.
(function () {
  'use strict';
  const bridge = window.__TORVALE_BRIDGE__;
  if (!bridge || bridge.fs) return;
  bridge.fs = Object.freeze({});
})();
