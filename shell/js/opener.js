// The opener plug-in's page API: __TORVALE_BRIDGE__.opener.
(function () {
  'use strict';
  const bridge = window.__TORVALE_BRIDGE__;
  if (!bridge || bridge.opener) return;
  bridge.opener = Object.freeze({});
})();
