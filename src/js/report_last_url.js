// Run when window "main" is asked to close: reports the page's address once more, so that the
// next start reopens it. It needs nothing of the page script, which a page may not have yet.
(function () {
  // @include shared/last_url.js

  reportLastUrl();
})()
