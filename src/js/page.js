// The page script: evaluated in every page of window "main" after each finished load. It marks the
// page as running in the desktop client, gives it a session-count global, and installs the
// clipboard bridge, the download bridge and the address tracker, retrying for about four seconds
// while the shell's page-side bridge is not there yet. The text that reaches the page starts
// with the empty line below the comment.

(function () {
  // @include shared/last_url.js

  function installClipboard() {
    try {
      var bridge = window.__TORVALE_BRIDGE__;
      var plugin = bridge && bridge.clipboardManager;
      if (!plugin || !plugin.readText || !plugin.writeText) return false;
      var clipboard = navigator.clipboard;
      if (clipboard && typeof clipboard.readText === 'function' &&
          typeof clipboard.writeText === 'function') {
        return true;
      }
      if (!clipboard) {
        Object.defineProperty(navigator, 'clipboard', { value: {}, configurable: true });
      }
      navigator.clipboard.readText = function () {
        return plugin.readText().then(function (text) {
          return text === null || text === undefined ? '' : String(text);
        });
      };
      navigator.clipboard.writeText = function (text) {
        return plugin.writeText(text === null || text === undefined ? '' : String(text));
      };
      return true;
    } catch (error) {
      return false;
    }
  }

  function installDownloadBridge() {
    if (window.__TORVALE_DOWNLOAD_PATCHED__) return true;
    try {
      var invoke = invokeFunction();
      if (!invoke) return false;
      document.addEventListener('click', function (event) {
        var link = event.target;
        while (link && link.tagName !== 'A') link = link.parentElement;
        if (!link || !link.hasAttribute('download')) return;
        var href = link.getAttribute('href') || '';
        if (href.indexOf('blob:') !== 0 && href.indexOf('data:') !== 0) return;
        event.preventDefault();
        event.stopPropagation();
        var name = link.getAttribute('download') || 'download';
        fetch(href)
          .then(function (response) { return response.blob(); })
          .then(function (blob) {
            return new Promise(function (resolve, reject) {
              var reader = new FileReader();
              reader.onload = function () { resolve(String(reader.result)); };
              reader.onerror = function () { reject(reader.error); };
              reader.readAsDataURL(blob);
            });
          })
          .then(function (dataUrl) {
            var comma = dataUrl.indexOf(',');
            var base64 = comma < 0 ? dataUrl : dataUrl.slice(comma + 1);
            return invoke('save_bytes_file', { defaultName: name, contentsBase64: base64 });
          })
          .catch(function (error) { console.error('Torvale download failed', error); });
      }, true);
      window.__TORVALE_DOWNLOAD_PATCHED__ = true;
      return true;
    } catch (error) {
      return false;
    }
  }

  function installUrlTracker() {
    if (window.__TORVALE_URL_TRACKER__) {
      reportLastUrl();
      return true;
    }
    try {
      if (!invokeFunction()) return false;
      var push = history.pushState.bind(history);
      var replace = history.replaceState.bind(history);
      history.pushState = function () {
        var result = push.apply(null, arguments);
        reportLastUrl();
        return result;
      };
      history.replaceState = function () {
        var result = replace.apply(null, arguments);
        reportLastUrl();
        return result;
      };
      window.addEventListener('popstate', reportLastUrl);
      window.addEventListener('hashchange', reportLastUrl);
      window.addEventListener('pagehide', reportLastUrl);
      reportLastUrl();
      window.__TORVALE_URL_TRACKER__ = true;
      return true;
    } catch (error) {
      return false;
    }
  }

  function install() {
    var clipboard = installClipboard();
    var download = installDownloadBridge();
    var tracker = installUrlTracker();
    return clipboard && download && tracker;
  }

  try {
    window.__TORVALE_DESKTOP__ = true;
    if (typeof window.__TORVALE_SESSION_COUNT__ !== 'number') window.__TORVALE_SESSION_COUNT__ = 0;
  } catch (error) {}

  if (install()) return;
  var tries = 0;
  var timer = setInterval(function () {
    tries += 1;
    if (install() || tries >= 40) clearInterval(timer);
  }, 100);
})()
