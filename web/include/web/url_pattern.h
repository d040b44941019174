#pragma once

// URL patterns of the WHATWG URL Pattern Standard, without base URLs and with case-sensitive
// matching (the standard's default).
//
// A UrlPattern is compiled once and then only read: copies share the compiled state, and test()
// and exec() may run on several threads at once. A component made only of fixed text and "*"
// wildcards (such as the hostname "*.example.com") needs no regular expression: test() and exec()
// compare pieces of text, and test() allocates nothing. Other components run ICU's regular
// expression engine. A match that takes too long (a regexp group that backtracks
// catastrophically) ends early and counts as no match.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/error.h"

namespace web {

class Url;

// The standard's URLPatternInit dictionary, without baseURL: an absent member is nullopt.
struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;

  friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

// The standard's "parse a constructor string": splits "https://*.example.com:*/a?b#c" into its
// component patterns without compiling them (only the protocol, to learn whether it is special).
// A relative string (no protocol) gives an init without protocol, which compile() refuses.
std::expected<UrlPatternInit, Error> parse_constructor_string(std::string_view input);

struct UrlPatternComponentResult {
  std::string input;
  // Each group's name ("0", "1", ... for unnamed ones) and the text it matched, in pattern order;
  // nullopt where an optional group took part in no match.
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
  UrlPatternComponentResult protocol;
  UrlPatternComponentResult username;
  UrlPatternComponentResult password;
  UrlPatternComponentResult hostname;
  UrlPatternComponentResult port;
  UrlPatternComponentResult pathname;
  UrlPatternComponentResult search;
  UrlPatternComponentResult hash;
};

class UrlPattern {
 public:
  // Components that the init leaves out match anything ("*"). Fails on malformed pattern syntax,
  // text that the component's canonicaliser rejects, an invalid regexp group and text that is not
  // valid UTF-8.
  static std::expected<UrlPattern, Error> compile(const UrlPatternInit& init);
  // A constructor string must be absolute (name a protocol).
  static std::expected<UrlPattern, Error> compile(std::string_view constructor_string);

  // Every component of the URL takes part.
  bool test(const Url& url) const;
  // The text is parsed as a URL first; text that does not parse matches nothing.
  bool test(std::string_view url) const;
  // Components are canonicalised as the standard's "url" processing does; absent ones are "".
  bool test(const UrlPatternInit& input) const;

  std::optional<UrlPatternResult> exec(const Url& url) const;
  std::optional<UrlPatternResult> exec(std::string_view url) const;
  std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

  // The normalised pattern strings of the components.
  std::string_view protocol() const noexcept;
  std::string_view username() const noexcept;
  std::string_view password() const noexcept;
  std::string_view hostname() const noexcept;
  std::string_view port() const noexcept;
  std::string_view pathname() const noexcept;
  std::string_view search() const noexcept;
  std::string_view hash() const noexcept;

  bool has_regexp_groups() const noexcept;

  // The compiled components; defined and used inside the library only.
  struct Compiled;

 private:
  explicit UrlPattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace web
