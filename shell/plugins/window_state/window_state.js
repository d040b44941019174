// The window_state plug-in's page API: __SHELL_BRIDGE__.windowState. It saves the remembered
// window geometry now, or applies it again to a window, and names the state file.
(function () {
  'use strict';
  const bridge = window.__SHELL_BRIDGE__;
  if (!bridge || bridge.windowState) return;
  const invoke = bridge.core.invoke;

  const StateFlags = Object.freeze({
    SIZE: 1,
    POSITION: 2,
    MAXIMIZED: 4,
    VISIBLE: 8,
    DECORATIONS: 16,
    FULLSCREEN: 32,
    ALL: 63,
  });

  // Without flags the native side keeps every kind of state.
  function saveWindowState(flags) {
    return invoke('plugin:window-state|save_window_state', { flags: flags });
  }

  function restoreState(label, flags) {
    return invoke('plugin:window-state|restore_state', { label: label, flags: flags });
  }

  function filename() {
    return invoke('plugin:window-state|filename', {});
  }

  Object.defineProperty(bridge, 'windowState', {
    value: Object.freeze({ StateFlags, saveWindowState, restoreState, filename }),
    enumerable: true,
  });
})();
