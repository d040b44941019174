#pragma once

// The access decision for one page command: a pure function of the call and the tables.
//
// Nothing here locks: the caller holds whatever lock guards the tables while it decides, and the
// grants handed back point into those tables, which live (unchanged) for the rest of the run.

#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/acl/access_tables.h"
#include "shell/acl/grants.h"
#include "web/url.h"

namespace shell::acl {

// What makes a page local.
struct OriginRules {
  std::string local_scheme;  // the shell's local page scheme, whose pages are at host "localhost"
  std::vector<std::string> custom_schemes;  // schemes registered by the application or a plug-in
};

struct LocalCall {};
struct RemoteCall {
  web::Url url;  // the whole page address
};
using CallOrigin = std::variant<LocalCall, RemoteCall>;

CallOrigin classify_origin(web::Url page, const OriginRules& rules);

// Where a call that passes can go.
struct CommandTargets {
  std::set<std::string, std::less<>> plugins;  // plug-ins and core groups, by name
  bool has_app_dispatcher = false;
  // The shell's internal channel-fetch command: it passes whatever its grants. Empty: none.
  std::string channel_fetch_command;
};

struct AccessCall {
  std::string_view command;     // exactly as the page sent it
  std::string_view invoke_key;  // as the call carries it
  CallOrigin origin;
  std::string_view webview_label;
  std::string_view window_label;
};

using AppliedGrants = std::vector<const CommandGrant*>;

// Wrong invoke key: the page gets no answer at all.
struct Dropped {};
// The page's call fails with this text.
struct Rejected {
  std::string message;
};
struct ToApplication {
  AppliedGrants grants;
};
// The plug-in (or core group) answers "Command {} not found" itself when it lacks the command.
struct ToPlugin {
  std::string plugin;
  std::string command;
  AppliedGrants grants;
};
using Decision = std::variant<Dropped, Rejected, ToApplication, ToPlugin>;

Decision decide_access(const AccessTables& tables, const CommandTargets& targets,
                       std::string_view run_key, const AccessCall& call);

// The failure texts, shared with the handlers that report them after delivery.
std::string not_allowed_text(std::string_view command);
std::string plugin_not_found_text(std::string_view plugin);
std::string command_not_found_text(std::string_view command);

}  // namespace shell::acl
