// URL patterns: the standard's "create" (compile the eight components) and "match".

#include <charconv>
#include <span>

#include "urlpattern_internal.h"
#include "web/url.h"
#include "web/utf8.h"

namespace web {
namespace {

using urlpattern::Component;

// Indexes into every per-component array here: kComponentNames, kInitMembers, kResultMembers, the
// text arrays and compiled components. Protocol must come before port and pathname, because those
// two read the protocol's text or compiled form.
enum ComponentIndex : std::size_t {
  kProtocol,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
};

// Used only to name the failing component in compile errors, indexed by ComponentIndex.
constexpr std::string_view kComponentNames[] = {"protocol", "username", "password", "hostname",
                                                "port",     "pathname", "search",   "hash"};

// Members of UrlPatternInit and UrlPatternResult in component order.
constexpr std::optional<std::string> UrlPatternInit::* kInitMembers[] = {
    &UrlPatternInit::protocol, &UrlPatternInit::username, &UrlPatternInit::password,
    &UrlPatternInit::hostname, &UrlPatternInit::port,     &UrlPatternInit::pathname,
    &UrlPatternInit::search,   &UrlPatternInit::hash,
};
// Member pointers let exec_texts fill the result's eight fields by index in the same loop that
// runs the components.
constexpr UrlPatternComponentResult UrlPatternResult::* kResultMembers[] = {
    &UrlPatternResult::protocol, &UrlPatternResult::username, &UrlPatternResult::password,
    &UrlPatternResult::hostname, &UrlPatternResult::port,     &UrlPatternResult::pathname,
    &UrlPatternResult::search,   &UrlPatternResult::hash,
};

// A pattern's port has no fixed scheme, so it is canonicalised against an empty protocol; the
// extra parameter is bound here so the function fits EncodingCallback.
std::expected<std::string, Error> canonical_port_without_protocol(std::string_view value) {
  return canonical::port(value, "");
}

std::string_view strip_prefix(std::string_view value, char c) {
  if (!value.empty() && value.front() == c) value.remove_prefix(1);
  return value;
}

std::string_view strip_suffix(std::string_view value, char c) {
  if (!value.empty() && value.back() == c) value.remove_suffix(1);
  return value;
}

// The first character of a hostname pattern that opens an IPv6 address: "[", "{[" or "\[".
bool hostname_pattern_is_ipv6_address(std::string_view input) {
  // A lone "[" has fewer than two characters and is not taken as an IPv6 opening.
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

// The component texts of one input, owned or viewed.
using ComponentTexts = std::array<std::string_view, 8>;

// The standard's "process a URLPatternInit" for type "url": canonicalises what the input names;
// the rest stays "". nullopt when a canonicaliser rejects a value.
std::optional<std::array<std::string, 8>> canonical_input(const UrlPatternInit& input) {
  // Components the input leaves out stay "", so they are tested against the empty string rather
  // than skipped.
  std::array<std::string, 8> texts;
  auto set = [&](std::size_t index, std::expected<std::string, Error> value) {
    if (!value) return false;
    texts[index] = std::move(*value);
    return true;
  };
  // Every present member is checked for UTF-8 before any canonicaliser runs.
  for (const auto member : kInitMembers) {
    const std::optional<std::string>& value = input.*member;
    if (value && !web::is_valid_utf8(*value)) return std::nullopt;
  }
  if (input.protocol &&
      !set(kProtocol, urlpattern::canonical_protocol(strip_suffix(*input.protocol, ':')))) {
    return std::nullopt;
  }
  if (input.username && !set(kUsername, canonical::username(*input.username))) return std::nullopt;
  if (input.password && !set(kPassword, canonical::password(*input.password))) return std::nullopt;
  if (input.hostname && !set(kHostname, canonical::hostname(*input.hostname))) return std::nullopt;
  // The port is canonicalised against the protocol text set just above, which is "" when the input
  // names none, so protocol must be handled first.
  if (input.port && !set(kPort, canonical::port(*input.port, texts[kProtocol]))) {
    return std::nullopt;
  }
  if (input.pathname) {
    // For example, protocol "mailto" makes the pathname opaque, while "https" or no protocol uses
    // the segmented canonicaliser.
    const std::string& protocol = texts[kProtocol];
    // No protocol is read as the usual, special one.
    const bool hierarchical = protocol.empty() || is_special_scheme(protocol);
    if (!set(kPathname, hierarchical ? canonical::pathname(*input.pathname)
                                     : canonical::opaque_pathname(*input.pathname))) {
      return std::nullopt;
    }
  }
  if (input.search && !set(kSearch, canonical::search(strip_prefix(*input.search, '?')))) {
    return std::nullopt;
  }
  if (input.hash && !set(kHash, canonical::hash(strip_prefix(*input.hash, '#')))) {
    return std::nullopt;
  }
  return texts;
}

// The returned views point into url and into port_buffer, so both must outlive the texts. Port
// 8080 is written as "8080" into the buffer; a URL without a port leaves texts[kPort] empty.
ComponentTexts url_texts(const Url& url, std::span<char, 8> port_buffer) {
  ComponentTexts texts;
  texts[kProtocol] = url.scheme();
  texts[kUsername] = url.username();
  texts[kPassword] = url.password();
  texts[kHostname] = url.host_text();
  if (auto port = url.port()) {
    auto [end, ec] = std::to_chars(port_buffer.data(), port_buffer.data() + port_buffer.size(), *port);
    texts[kPort] = std::string_view(port_buffer.data(), end);
  }
  texts[kPathname] = url.pathname();
  // An absent query and an empty one both give "".
  texts[kSearch] = url.query().value_or(std::string_view());
  texts[kHash] = url.fragment().value_or(std::string_view());
  return texts;
}

// Stops at the first component that fails; all eight must match.
bool test_texts(const UrlPattern::Compiled& compiled, const ComponentTexts& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!urlpattern::component_test(compiled.components[i], texts[i])) return false;
  }
  return true;
}

// A mismatch in any single component makes the whole result nullopt; otherwise each field gets its
// input text and named groups.
std::optional<UrlPatternResult> exec_texts(const UrlPattern::Compiled& compiled,
                                           const ComponentTexts& texts) {
  UrlPatternResult result;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto groups = urlpattern::component_exec(compiled.components[i], texts[i]);
    if (!groups) return std::nullopt;
    UrlPatternComponentResult& component = result.*kResultMembers[i];
    component.input = texts[i];
    component.groups = std::move(*groups);
  }
  return result;
}

// Views into texts, so the owning array must stay alive while they are used, as it does in test()
// and exec().
ComponentTexts views_of(const std::array<std::string, 8>& texts) {
  ComponentTexts views;
  for (std::size_t i = 0; i < texts.size(); ++i) views[i] = texts[i];
  return views;
}

}  // namespace

// processed holds views into init's strings or the literal "*", so init must outlive this
// function's use of them.
std::expected<UrlPattern, Error> UrlPattern::compile(const UrlPatternInit& init) {
  // "process a URLPatternInit" for type "pattern" strips the separators; absent means "*".
  std::array<std::string_view, 8> processed;
  for (std::size_t i = 0; i < processed.size(); ++i) {
    const std::optional<std::string>& value = init.*kInitMembers[i];
    if (!value) {
      // An omitted component becomes "*", which compile_component holds as a plain wildcard with
      // no regex.
      processed[i] = "*";
      continue;
    }
    if (!web::is_valid_utf8(*value)) {
      return std::unexpected(Error{"URL pattern is not valid UTF-8"});
    }
    std::string_view text = *value;
    // "https:" becomes "https"; search and hash lose one leading "?" or "#".
    if (i == kProtocol) text = strip_suffix(text, ':');
    if (i == kSearch) text = strip_prefix(text, '?');
    if (i == kHash) text = strip_prefix(text, '#');
    processed[i] = text;
  }
  // A default port is dropped when the protocol pattern is exactly a special scheme. For example,
  // protocol "http" with port "80" leaves port "", which matches URLs whose port was elided. A
  // pattern like "http{s}?" is not a scheme name and keeps its port.
  if (is_special_scheme(processed[kProtocol])) {
    const auto port = default_port(processed[kProtocol]);
    if (port && processed[kPort] == std::to_string(*port)) processed[kPort] = {};
  }

  auto compiled = std::make_shared<Compiled>();
  using urlpattern::kDefaultOptions;
  // Each component with its canonicaliser and delimiters; the components before the path are
  // compiled by the time its entry is read.
  auto encoding_for = [&](std::size_t index)
      -> std::pair<urlpattern::EncodingCallback, urlpattern::Options> {
    switch (index) {
      case kProtocol:
        return {&urlpattern::canonical_protocol, kDefaultOptions};
      case kUsername:
        return {&canonical::username, kDefaultOptions};
      case kPassword:
        return {&canonical::password, kDefaultOptions};
      case kHostname:
        // For example, "[::1]" or "{[" selects the IPv6 canonicaliser, so the colons inside the
        // address are not read as separators.
        if (hostname_pattern_is_ipv6_address(processed[kHostname])) {
          return {&canonical::ipv6_hostname, urlpattern::kHostnameOptions};
        }
        return {&canonical::hostname, urlpattern::kHostnameOptions};
      case kPort:
        return {&canonical_port_without_protocol, kDefaultOptions};
      case kPathname:
        // A protocol that can be special has hierarchical paths of "/" segments.
        if (urlpattern::protocol_component_matches_special_scheme(
                compiled->components[kProtocol])) {
          return {&canonical::pathname, urlpattern::kPathnameOptions};
        }
        return {&canonical::opaque_pathname, kDefaultOptions};
      case kSearch:
        return {&canonical::search, kDefaultOptions};
      // Index kHash is the only one left.
      default:
        return {&canonical::hash, kDefaultOptions};
    }
  };
  // Must run in index order: the pathname entry depends on compiled->components[kProtocol] already
  // being filled.
  for (std::size_t index = 0; index < processed.size(); ++index) {
    const auto [encode, options] = encoding_for(index);
    auto component = urlpattern::compile_component(processed[index], encode, options);
    if (!component) {
      // For example, "pathname pattern \"(\": " followed by the component compiler's message.
      return std::unexpected(Error{std::string(kComponentNames[index]) + " pattern \"" +
                                   std::string(processed[index]) + "\": " +
                                   component.error().message});
    }
    compiled->components[index] = std::move(*component);
  }
  return UrlPattern(std::move(compiled));
}

std::expected<UrlPattern, Error> UrlPattern::compile(std::string_view constructor_string) {
  auto init = parse_constructor_string(constructor_string);
  if (!init) return std::unexpected(std::move(init.error()));
  // A constructor string with no protocol, such as "/books/:id", yields no protocol and is
  // rejected here instead of compiling against a base.
  if (!init->protocol) {
    return std::unexpected(Error{"URL pattern \"" + std::string(constructor_string) +
                                 "\" is relative, and relative patterns need a base URL"});
  }
  return compile(*init);
}

bool UrlPattern::test(const Url& url) const {
  // Large enough for the decimal port text, and it lives for the whole call, covering the views
  // url_texts returns.
  char port_buffer[8];
  return test_texts(*compiled_, url_texts(url, port_buffer));
}

bool UrlPattern::test(std::string_view url) const {
  auto parsed = Url::parse(url);
  // A string that does not parse as a URL gives false rather than an error.
  return parsed && test(*parsed);
}

bool UrlPattern::test(const UrlPatternInit& input) const {
  // An input whose components fail canonicalisation, or are not UTF-8, does not match.
  auto texts = canonical_input(input);
  return texts && test_texts(*compiled_, views_of(*texts));
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  char port_buffer[8];
  return exec_texts(*compiled_, url_texts(url, port_buffer));
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view url) const {
  auto parsed = Url::parse(url);
  // An unparseable URL gives nullopt, the same as a non-match.
  if (!parsed) return std::nullopt;
  return exec(*parsed);
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
  auto texts = canonical_input(input);
  if (!texts) return std::nullopt;
  return exec_texts(*compiled_, views_of(*texts));
}

std::string_view UrlPattern::protocol() const noexcept {
  // Each accessor returns the component's normalised pattern text, "*" for components the init
  // left out; the views live as long as the shared compiled data.
  return compiled_->components[kProtocol].pattern_string;
}
std::string_view UrlPattern::username() const noexcept {
  return compiled_->components[kUsername].pattern_string;
}
std::string_view UrlPattern::password() const noexcept {
  return compiled_->components[kPassword].pattern_string;
}
std::string_view UrlPattern::hostname() const noexcept {
  return compiled_->components[kHostname].pattern_string;
}
std::string_view UrlPattern::port() const noexcept {
  return compiled_->components[kPort].pattern_string;
}
std::string_view UrlPattern::pathname() const noexcept {
  return compiled_->components[kPathname].pattern_string;
}
std::string_view UrlPattern::search() const noexcept {
  return compiled_->components[kSearch].pattern_string;
}
std::string_view UrlPattern::hash() const noexcept {
  return compiled_->components[kHash].pattern_string;
}

// True when at least one component's pattern contains a "(...)" regexp part, including parts that
// are merely optional or repeated.
bool UrlPattern::has_regexp_groups() const noexcept {
  for (const Component& component : compiled_->components) {
    if (component.has_regexp_groups) return true;
  }
  return false;
}

}  // namespace web
