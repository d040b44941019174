// Run when window "main" is asked to close: reports the page's count of open terminal sessions
// (0 when the page has none that converts) through set_session_count, which refuses a count that
// is no whole number.
(function () {
  try {
    var count = Number(window.__TORVALE_SESSION_COUNT__ || 0);
    var bridge = window.__TORVALE_BRIDGE__;
    if (bridge && bridge.core && bridge.core.invoke) {
      bridge.core.invoke('set_session_count', { count: count });
    }
  } catch (error) {}
})()
