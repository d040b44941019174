// The dialog plug-in's page API: __SHELL_BRIDGE__.dialog.
//
//   message(text, { title, kind, okLabel })            -> Promise<boolean>  an OK button
//   ask(text, { title, kind, okLabel, cancelLabel })     -> Promise<boolean>  Yes / No
//   confirm(text, { title, kind, okLabel, cancelLabel }) -> Promise<boolean>  OK / Cancel
//   save({ defaultName, folder, filters })              -> Promise<string | null>
//   open({ folder, filters, multiple, directory })      -> Promise<string | string[] | null>
//
// `kind` is "info" (the default), "warning" or "error". The answer is true for OK, Yes or the
// okLabel button; false for the other button and for a dialog closed without one. Giving okLabel
// or cancelLabel replaces the standard buttons with buttons of those labels (ask and confirm keep
// their standard name for the one not given). `filters` is a list of
// { name: "Images", extensions: ["png", "jpg"] }; `folder` is where the dialog starts. save and
// open answer null when cancelled; open answers a list of paths when `multiple` is true.
//
// The commands' arguments, as sent:
//   plugin:dialog|message  { message, title?, kind?, buttons?: "ok" | "okCancel" | "yesNo",
//                            okLabel?, cancelLabel? }
//   plugin:dialog|save     { defaultName?, folder?, filters? }
//   plugin:dialog|open     { folder?, filters?, multiple?, directory? }
(function () {
  'use strict';
  const bridge = window.__SHELL_BRIDGE__;
  if (!bridge || bridge.dialog) return;
  const invoke = bridge.core.invoke;

  function text(value) {
    return value === undefined || value === null ? undefined : String(value);
  }

  function showMessage(message, options, buttons, okName, cancelName) {
    const o = options || {};
    const args = { message: String(message), title: text(o.title), kind: text(o.kind), buttons: buttons };
    if (o.okLabel !== undefined || o.cancelLabel !== undefined) {
      args.okLabel = text(o.okLabel) || okName;
      args.cancelLabel = text(o.cancelLabel) || cancelName;
    }
    return invoke('plugin:dialog|message', args);
  }

  function fileArgs(options, keys) {
    const o = options || {};
    const args = {};
    keys.forEach(function (key) { if (o[key] !== undefined) args[key] = o[key]; });
    return args;
  }

  bridge.dialog = Object.freeze({
    message: function (message, options) {
      return showMessage(message, options, 'ok', undefined, undefined);
    },
    ask: function (message, options) {
      return showMessage(message, options, 'yesNo', 'Yes', 'No');
    },
    confirm: function (message, options) {
      return showMessage(message, options, 'okCancel', 'OK', 'Cancel');
    },
    save: function (options) {
      return invoke('plugin:dialog|save', fileArgs(options, ['defaultName', 'folder', 'filters']));
    },
    open: function (options) {
      return invoke('plugin:dialog|open',
                    fileArgs(options, ['folder', 'filters', 'multiple', 'directory']));
    },
  });
})();
