// The opener plug-in's page script: links meant for a new window (target "_blank", or clicked with
// Ctrl or Shift) go to the desktop's default application instead, for the schemes it may open.
// It listens after the page's own handlers, so a click that the page has handled stays the page's.
// Only the person's own clicks are taken: a click that a script made goes on to the engine, whose
// new-window and navigation requests carry whether the person asked for them.
(function () {
  'use strict';
  const bridge = window.__SHELL_BRIDGE__;
  if (!bridge) return;
  const invoke = bridge.core.invoke;
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];

  window.addEventListener('click', function (event) {
    if (!event.isTrusted || event.defaultPrevented) return;
    if (event.button !== 0 || event.metaKey || event.altKey) return;
    const start = event.target;
    const link = start && start.closest ? start.closest('a[href], area[href]') : null;
    // SVG links carry their address differently and keep their own behaviour.
    if (!link || !(link instanceof HTMLAnchorElement || link instanceof HTMLAreaElement)) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(link.href); } catch (error) { return; }
    if (schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href }).catch(function () {});
  });
})();
