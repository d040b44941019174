/*
 * Turns an opener scope's allow and deny entries into compiled wildcard patterns and checks
 * addresses against them; an address passes only when no program is named, some allow pattern
 * matches it, and no deny pattern does.
 */
#include "plugins/opener/opener_scope.h"

#include <algorithm>

#include "acl/text.h"

namespace shell::acl {

namespace {

// Each entry must be an object holding a text "url"; the first bad entry or bad pattern ends
// compiling with its error, and no partial list is returned.
std::expected<std::vector<web::WildcardPattern>, Error> compile_entries(
    const std::vector<ScopeValue>& entries) {
  std::vector<web::WildcardPattern> patterns;
  patterns.reserve(entries.size());
  for (const ScopeValue& entry : entries) {
    auto url = entry.is_object() ? entry.find("url") : entry.end();
    if (url == entry.end() || !url->is_string())
      return std::unexpected(Error{"opener scope entry without a \"url\" text: " + entry.dump()});
    auto pattern = web::compile_wildcard_pattern(url->get_ref<const std::string&>());
    if (!pattern) return std::unexpected(pattern.error());
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

}  // namespace

// Allow errors are reported first; nothing is stored unless both lists compile.
std::expected<OpenerScope, Error> OpenerScope::compile(const PluginScope& scope) {
  OpenerScope compiled;
  auto allow = compile_entries(scope.allow);
  if (!allow) return std::unexpected(allow.error());
  auto deny = compile_entries(scope.deny);
  if (!deny) return std::unexpected(deny.error());
  compiled.allow_ = std::move(*allow);
  compiled.deny_ = std::move(*deny);
  return compiled;
}

std::expected<void, Error> OpenerScope::check(std::string_view url,
                                              std::optional<std::string_view> with) const {
  auto matched = [&](const std::vector<web::WildcardPattern>& patterns) {
    return !with && std::ranges::any_of(patterns, [&](const auto& p) { return p.matches(url); });
  };
  // Deny beats allow: an address matching both is refused, and with an empty allow list every
  // address is refused.
  if (!matched(deny_) && matched(allow_)) return {};
  std::string text = concat({"Not allowed to open url ", url});
  if (with) text += concat({" with ", *with});
  return std::unexpected(Error{std::move(text)});
}

}  // namespace shell::acl
