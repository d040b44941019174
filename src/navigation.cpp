#include "navigation.h"

#include "main_window.h"
#include "shell/fatal.h"
#include "shell/opener.h"
#include "site.h"

namespace torvale {
namespace {

// Hosts are compared as the URL parser wrote them: lower case, ASCII, IPv4 in dotted decimal,
// IPv6 in brackets and compressed. That is what makes plain byte comparison safe here.
bool is_allowed_host(std::string_view host, const web::Url& start) {
  if (host.empty()) return false;
  if (host == "localhost" || host == "127.0.0.1" || host == "[::1]") return true;
  if (host == site_domain) return true;
  // A subdomain needs the dot: "evilkelmora.com" is somebody else's domain.
  if (host.size() > site_domain.size() && host.ends_with(site_domain) &&
      host[host.size() - site_domain.size() - 1] == '.') {
    return true;
  }
  return start.host().has_value() && host == start.host_text();
}

}  // namespace

bool is_allowed_navigation(const web::Url& target, const web::Url& start) {
  const std::string_view scheme = target.scheme();
  if (scheme == shell::local_scheme || scheme == "asset" || scheme == "data" || scheme == "blob") {
    return true;
  }
  if (scheme == "http" || scheme == "https") return is_allowed_host(target.host_text(), start);
  return target.href() == "about:blank";
}

bool guard_navigation(shell::App& app, const web::Url& start, const web::Url& target) {
  if (is_allowed_navigation(target, start)) return true;
  open_externally(app, target.href());
  return false;
}

bool handle_new_window(shell::App& app, const web::Url& start, const web::Url& target) {
  if (is_allowed_navigation(target, start)) {
    if (auto window = app.find_window(MAIN_WINDOW)) (void)window->navigate(target);
  } else {
    open_externally(app, target.href());
  }
  return false;
}

void open_externally(shell::App& app, const std::string& url) {
  auto* opener = app.plugin<shell::OpenerPlugin>();
  if (!opener) shell::fatal("the opener plug-in is not registered");
  (void)opener->open_with_default_app(url);
}

}  // namespace torvale
