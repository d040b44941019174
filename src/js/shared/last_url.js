// Shared by the page script and the close-request report: the look-up of the shell's page-side
// invoke function ("present" when the bridge, its core part and the function all exist), and the
// report of the page's address through save_last_url, made only for http and https pages. The
// look-up is made afresh at each report, so a bridge that appears later is found.
function invokeFunction() {
  var bridge = window.__TORVALE_BRIDGE__;
  return bridge && bridge.core && bridge.core.invoke ? bridge.core.invoke : null;
}

function reportLastUrl() {
  try {
    var href = String(location.href || '');
    if (href.indexOf('http://') !== 0 && href.indexOf('https://') !== 0) return;
    var invoke = invokeFunction();
    if (invoke) invoke('save_last_url', { url: href });
  } catch (error) {}
}
