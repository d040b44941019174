// The shell's page-side bridge: window.__TORVALE_BRIDGE__.core.invoke(command, args) sends a
// command to the native side and returns a promise of its answer. It runs before the page's own
// scripts, so it keeps its own references to what it uses: a page that later replaces
// JSON.stringify or the message handler cannot see or change the calls.
(function () {
  'use strict';
  if (window.__TORVALE_BRIDGE__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.torvale;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const isArray = Array.isArray;
  const key = '@@TORVALE_INVOKE_KEY@@';

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      let text;
      try {
        // The key is joined in as text, so no page-defined toJSON ever sees it.
        text = '{"cmd":' + stringify(String(command)) + ',"key":"' + key + '","args":' +
               (stringify(args === undefined ? {} : args) || '{}') + '}';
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
  Object.defineProperty(window, '__TORVALE_BRIDGE__', { value: bridge, enumerable: false });
})();
