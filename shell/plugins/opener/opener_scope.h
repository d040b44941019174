#pragma once

// The opener plug-in's global scope: which addresses a page may hand to the desktop.
//
// An OpenerScope is compiled once from the plug-in's PluginScope and is immutable afterwards.

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/acl/grants.h"
#include "web/wildcard.h"

namespace shell::acl {

class OpenerScope {
 public:
  // Every allow and deny entry is a map whose "url" text is a wildcard pattern over the whole
  // address.
  static std::expected<OpenerScope, Error> compile(const PluginScope& scope);

  // Succeeds when url may be opened with the default application; otherwise the error carries the
  // refusal text. No entry names a program, so naming one (`with`) is always refused.
  std::expected<void, Error> check(std::string_view url,
                                   std::optional<std::string_view> with) const;

 private:
  std::vector<web::WildcardPattern> allow_;
  std::vector<web::WildcardPattern> deny_;
};

}  // namespace shell::acl
