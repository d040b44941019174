// The window_state plug-in's page API: __TORVALE_BRIDGE__.windowState.
(function () {
  'use strict';
  const bridge = window.__TORVALE_BRIDGE__;
  if (!bridge || bridge.windowState) return;
  bridge.windowState = Object.freeze({});
})();
