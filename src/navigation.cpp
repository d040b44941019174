#include "navigation.h"

#include "context/app_context.h"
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
  if (scheme == context::LOCAL_SCHEME || scheme == "asset" || scheme == "data" || scheme == "blob") {
    return true;
  }
  if (scheme == "http" || scheme == "https") return is_allowed_host(target.host_text(), start);
  return target.href() == "about:blank";
}

// The engine does not tell which frame navigates, so a frame's refused load cannot be told from
// the top page's by itself. What tells them apart in practice is the person: a frame of another
// host, or a script setting an address, navigates without a click or key press, and must not
// start a program on the desktop; a click on a link carries the gesture.
bool guard_navigation(shell::App& app, const web::Url& start, const web::Url& target,
                      bool user_gesture) {
  if (is_allowed_navigation(target, start)) return true;
  if (user_gesture) open_externally(app, target.href());
  return false;
}

bool handle_new_window(shell::App& app, const web::Url& start, const web::Url& target,
                       bool user_gesture) {
  if (is_allowed_navigation(target, start)) {
    if (auto window = app.find_window(MAIN_WINDOW)) window->navigate(target);
  } else if (user_gesture) {
    open_externally(app, target.href());
  }
  return false;
}

void open_externally(shell::App& app, const std::string& url) {
  auto* opener = app.plugin<shell::OpenerPlugin>();
  if (!opener) shell::fatal("the opener plug-in is not registered");
  (void)opener->open_url_on_gesture(url);
}

}  // namespace torvale
