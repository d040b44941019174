// The shell's page-side bridge: window.__SHELL_BRIDGE__.core.invoke(command, args) sends a
// command to the native side and returns a promise of its answer. It runs before the page's own
// scripts, so it keeps its own references to what it uses: a page that later replaces
// JSON.stringify or the message handler cannot see or change the calls.
(function () {
  'use strict';
  if (window.__SHELL_BRIDGE__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.__SHELL_HANDLER__;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const isArray = Array.isArray;
  const create = Object.create;
  const key = '@@SHELL_INVOKE_KEY@@';

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      let text;
      try {
        // One stringify writes the whole message as one flat string: the argument text joined to
        // the rest would be a rope, which the engine copies in full before it posts it. The
        // envelope has no prototype, so no page-defined toJSON is asked about it, and none is
        // asked about the key, a primitive string. Arguments that give no JSON are left out, and
        // the native side reads a missing argument object as an empty one.
        const message = create(null);
        message.cmd = String(command);
        message.key = key;
        message.args = args === undefined ? {} : args;
        text = stringify(message);
      } catch (error) {
        reject(String(error));
        return;
      }
      post(text).then(function (reply) {
        // A call the native side drops gets no answer: its promise stays pending.
        if (typeof reply !== 'string') return;
        let answer;
        try { answer = parse(reply); } catch (error) { return; }
        if (!isArray(answer)) return;
        if (answer[0] === true) resolve(answer[1]); else reject(answer[1]);
      }, function () {});
    });
  }

  const bridge = {};
  Object.defineProperty(bridge, 'core', { value: Object.freeze({ invoke: invoke }), enumerable: true });
  Object.defineProperty(window, '__SHELL_BRIDGE__', { value: bridge, enumerable: false });

  // The page API of the shell's core groups, on the same bridge object. Every function returns
  // the promise of its command's answer; names and arguments are described in the README.
  const defer = window.setTimeout.bind(window);
  const freeze = Object.freeze;
  const toArray = Array.from;
  function member(name, value) {
    Object.defineProperty(bridge, name, { value: freeze(value), enumerable: true });
  }
  // A command with an optional window or web view label: without one, the caller's own.
  function about(label, args) {
    const all = args || {};
    if (label !== undefined) all.label = label;
    return all;
  }

  // Events. The native side knows each callback by a number; it runs them through
  // __deliverEvent, in the order they were registered.
  const callbacks = new Map();
  let nextHandler = 1;
  function register(command, event, callback) {
    const handler = nextHandler++;
    callbacks.set(handler, callback);
    return invoke(command, { event: event, handler: handler }).then(function () { return handler; },
      function (error) { callbacks.delete(handler); throw error; });
  }
  Object.defineProperty(bridge, '__deliverEvent', {
    value: function (message, handlers) {
      for (const handler of handlers) {
        const callback = callbacks.get(handler);
        if (!callback) continue;
        try {
          callback({ event: message.event, id: handler, payload: message.payload });
        } catch (error) {
          defer(function () { throw error; });  // reported as the page's own error
        }
      }
    },
  });
  function listen(event, callback) {
    return register('plugin:event|listen', event, callback).then(function (handler) {
      return function unlisten() {
        callbacks.delete(handler);
        return invoke('plugin:event|unlisten', { event: event, handler: handler });
      };
    });
  }
  member('event', {
    listen: listen,
    emit: function (event, payload) {
      return invoke('plugin:event|emit', { event: event, payload: payload });
    },
    emitTo: function (target, event, payload) {
      return invoke('plugin:event|emit_to', { target: target, event: event, payload: payload });
    },
  });

  function command(group, name) {
    return function () { return invoke('plugin:' + group + '|' + name, {}); };
  }
  member('app', {
    version: command('app', 'version'),
    name: command('app', 'name'),
    identifier: command('app', 'identifier'),
    shellVersion: command('app', 'shell_version'),
    bundleType: command('app', 'bundle_type'),
    supportsMultipleWindows: command('app', 'supports_multiple_windows'),
    listen: function (event, callback) {
      return register('plugin:app|register_listener', event, callback).then(function (handler) {
        return function remove() {
          callbacks.delete(handler);
          return invoke('plugin:app|remove_listener', { event: event, handler: handler });
        };
      });
    },
  });

  const windowGetters = {
    title: 'title', scaleFactor: 'scale_factor', innerPosition: 'inner_position',
    outerPosition: 'outer_position', innerSize: 'inner_size', outerSize: 'outer_size',
    isFullscreen: 'is_fullscreen', isMinimized: 'is_minimized', isMaximized: 'is_maximized',
    isFocused: 'is_focused', isDecorated: 'is_decorated', isResizable: 'is_resizable',
    isMaximizable: 'is_maximizable', isMinimizable: 'is_minimizable', isClosable: 'is_closable',
    isVisible: 'is_visible', isEnabled: 'is_enabled', isAlwaysOnTop: 'is_always_on_top',
    theme: 'theme', currentMonitor: 'current_monitor', primaryMonitor: 'primary_monitor',
    cursorPosition: 'cursor_position', activityName: 'activity_name',
    sceneIdentifier: 'scene_identifier', close: 'close', maximize: 'maximize',
    minimize: 'minimize', startDragging: 'start_dragging',
    toggleMaximize: 'internal_toggle_maximize',
  };
  function windowHandle(label) {
    const handle = { label: label };
    for (const name in windowGetters) {
      const cmd = 'plugin:window|' + windowGetters[name];
      handle[name] = function () { return invoke(cmd, about(label)); };
    }
    handle.setTitle = function (title) {
      return invoke('plugin:window|set_title', about(label, { value: title }));
    };
    return freeze(handle);
  }
  member('window', {
    current: function () { return windowHandle(undefined); },
    getAll: function () {
      return invoke('plugin:window|get_all_windows', {}).then(function (labels) {
        return labels.map(windowHandle);
      });
    },
    availableMonitors: command('window', 'available_monitors'),
    monitorFromPoint: function (x, y) {
      return invoke('plugin:window|monitor_from_point', { x: x, y: y });
    },
  });

  function webviewHandle(label, windowLabel) {
    return freeze({
      label: label,
      windowLabel: windowLabel,
      position: function () { return invoke('plugin:webview|webview_position', about(label)); },
      size: function () { return invoke('plugin:webview|webview_size', about(label)); },
      setZoom: function (value) {
        return invoke('plugin:webview|set_webview_zoom', about(label, { value: value }));
      },
      toggleDevtools: function () {
        return invoke('plugin:webview|internal_toggle_devtools', about(label));
      },
    });
  }
  member('webview', {
    current: function () { return webviewHandle(undefined, undefined); },
    getAll: function () {
      return invoke('plugin:webview|get_all_webviews', {}).then(function (list) {
        return list.map(function (w) { return webviewHandle(w.label, w.windowLabel); });
      });
    },
  });

  function onPath(name) {
    return function (path) { return invoke('plugin:path|' + name, { path: path }); };
  }
  member('path', {
    resolveDirectory: function (directory) {
      return invoke('plugin:path|resolve_directory', { directory: directory });
    },
    resolve: function () { return invoke('plugin:path|resolve', { paths: toArray(arguments) }); },
    join: function () { return invoke('plugin:path|join', { paths: toArray(arguments) }); },
    normalize: onPath('normalize'),
    dirname: onPath('dirname'),
    extname: onPath('extname'),
    isAbsolute: onPath('is_absolute'),
    basename: function (path, ext) {
      return invoke('plugin:path|basename', ext === undefined ? { path: path } : { path: path, ext: ext });
    },
  });

  // Bytes travel as arrays of numbers; an ArrayBuffer, a typed array or an array will do.
  function byteArray(bytes) {
    return toArray(bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : bytes);
  }
  function closeResource(rid) { return invoke('plugin:resources|close', { rid: rid }); }
  function imageHandle(rid) {
    return freeze({
      rid: rid,
      rgba: function () {
        return invoke('plugin:image|rgba', { rid: rid }).then(function (bytes) {
          return new Uint8Array(bytes);
        });
      },
      size: function () { return invoke('plugin:image|size', { rid: rid }); },
      close: function () { return closeResource(rid); },
    });
  }
  member('image', {
    new: function (rgba, width, height) {
      return invoke('plugin:image|new', { rgba: byteArray(rgba), width: width, height: height })
        .then(imageHandle);
    },
    fromBytes: function (bytes) {
      return invoke('plugin:image|from_bytes', { bytes: byteArray(bytes) }).then(imageHandle);
    },
    fromPath: function (path) {
      return invoke('plugin:image|from_path', { path: path }).then(imageHandle);
    },
  });
  // Menus. A click on an item reaches the page as the "menu-click" event with the item's id;
  // an item made with an action runs it.
  const menuActions = new Map();
  let clicks = null;
  function hearClicks() {
    if (!clicks) {
      clicks = listen('menu-click', function (event) {
        const action = menuActions.get(event.payload.id);
        if (action) action(event.payload);
      });
    }
    return clicks;
  }
  function menuHandle(described) {
    const rid = described.rid;
    function call(name, args) {
      const all = args || {};
      all.rid = rid;
      return invoke('plugin:menu|' + name, all);
    }
    function rids(items) { return items.map(function (item) { return item.rid; }); }
    return freeze({
      rid: rid,
      id: described.id,
      kind: described.kind,
      text: function () { return call('text'); },
      setText: function (text) { return call('set_text', { text: text }); },
      isEnabled: function () { return call('is_enabled'); },
      setEnabled: function (enabled) { return call('set_enabled', { enabled: enabled }); },
      isChecked: function () { return call('is_checked'); },
      setChecked: function (checked) { return call('set_checked', { checked: checked }); },
      setAccelerator: function (accelerator) {
        return call('set_accelerator', { accelerator: accelerator === undefined ? null : accelerator });
      },
      setIcon: function (image) { return call('set_icon', { icon: image ? image.rid : null }); },
      append: function (items) { return call('append', { items: rids(items) }); },
      prepend: function (items) { return call('prepend', { items: rids(items) }); },
      insert: function (items, position) {
        return call('insert', { items: rids(items), position: position });
      },
      remove: function (item) { return call('remove', { item: item.rid }); },
      removeAt: function (position) { return call('remove_at', { position: position }).then(menuHandle); },
      items: function () {
        return call('items').then(function (list) { return list.map(menuHandle); });
      },
      get: function (id) { return call('get', { id: id }).then(menuHandle); },
      popup: function (at, window) { return call('popup', { at: at || null, window: window }); },
      setAsWindowMenu: function (window) { return call('set_as_window_menu', { window: window }); },
      setAsAppMenu: function () { return call('set_as_app_menu'); },
      close: function () { return closeResource(rid); },
    });
  }
  function makeMenu(kind, options) {
    const given = options || {};
    const args = { kind: kind };
    for (const key of ['id', 'text', 'enabled', 'checked', 'accelerator', 'item']) {
      if (given[key] !== undefined) args[key] = given[key];
    }
    if (given.icon) args.icon = given.icon.rid;
    if (given.items) args.items = given.items.map(function (item) { return item.rid; });
    const ready = given.action ? hearClicks() : Promise.resolve();
    return ready.then(function () { return invoke('plugin:menu|new', args); }).then(function (made) {
      if (given.action) menuActions.set(made.id, given.action);
      return menuHandle(made);
    });
  }
  member('menu', {
    new: function (options) { return makeMenu('menu', options); },
    submenu: function (options) { return makeMenu('submenu', options); },
    item: function (options) { return makeMenu('item', options); },
    check: function (options) { return makeMenu('check', options); },
    icon: function (options) { return makeMenu('icon', options); },
    predefined: function (item, options) {
      const all = {};
      for (const key in options || {}) all[key] = options[key];
      all.item = item;
      return makeMenu('predefined', all);
    },
    createDefault: function () {
      return invoke('plugin:menu|create_default', {}).then(menuHandle);
    },
  });
})();
