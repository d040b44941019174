#include "shell/acl/grants.h"

namespace shell::acl {

namespace {

void default_to_any(std::optional<std::string>& component, bool slash_too = false) {
  if (!component || component->empty() || (slash_too && *component == "/")) component = "*";
}

}  // namespace

std::expected<OriginPattern, Error> compile_url_pattern(std::string_view text) {
  auto fail = [&](const Error& error) {
    return std::unexpected(Error{"origin pattern " + std::string(text) + ": " + error.message});
  };
  auto init = web::parse_constructor_string(text);
  if (!init) return fail(init.error());
  // Without a base URL a pattern has to name its scheme, as the URL Pattern constructor demands.
  if (!init->protocol) return fail(Error{"a relative pattern has no base URL to resolve against"});
  default_to_any(init->search);
  default_to_any(init->hash);
  default_to_any(init->pathname, /*slash_too=*/true);
  auto matcher = web::UrlPattern::compile(*init);
  if (!matcher) return fail(matcher.error());
  return OriginPattern{std::string(text), std::move(*matcher)};
}

}  // namespace shell::acl
