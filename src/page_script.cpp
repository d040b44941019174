#include "page_script.h"

#include "last_url.h"

namespace torvale {

void handle_page_load(shell::Window& webview, const web::Url& url, shell::PageLoadEvent event) {
  if (event != shell::PageLoadEvent::finished) return;
  if (url.scheme() == "http" || url.scheme() == "https") persist_last_url(url.href());
  (void)webview.evaluate_script(std::string(PAGE_SCRIPT));
}

}  // namespace torvale
