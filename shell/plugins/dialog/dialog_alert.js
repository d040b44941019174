// The dialog plug-in's page script: the page's alert shows a native message dialog. It returns at
// once instead of waiting for the dialog, so the page goes on while the dialog is open. The
// page's confirm and prompt stay the web engine's own, since they must answer synchronously.
(function () {
  'use strict';
  const bridge = window.__SHELL_BRIDGE__;
  if (!bridge) return;
  const invoke = bridge.core.invoke;
  window.alert = function alert(message) {
    // As the standard alert: no argument (or undefined) shows an empty message.
    const text = message === undefined ? '' : String(message);
    invoke('plugin:dialog|message', { message: text }).catch(function () {});
  };
})();
