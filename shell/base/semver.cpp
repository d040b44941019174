#include "shell/semver.h"

#include <charconv>

namespace shell {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A numeric part: digits without a leading zero, within 64 bits.
std::expected<std::uint64_t, Error> parse_number(std::string_view s, std::string_view what) {
  if (!all_digits(s)) return std::unexpected(Error{"invalid " + std::string(what) + " number"});
  if (s.size() > 1 && s[0] == '0') {
    return std::unexpected(Error{std::string(what) + " number has a leading zero"});
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) {
    return std::unexpected(Error{std::string(what) + " number is too large"});
  }
  return value;
}

// Dot-separated identifiers; numeric pre-release identifiers may not have leading zeros.
std::expected<std::vector<std::string>, Error> parse_identifiers(std::string_view s,
                                                                 bool numeric_rule) {
  std::vector<std::string> out;
  while (true) {
    auto dot = s.find('.');
    std::string_view id = s.substr(0, dot);
    if (id.empty()) return std::unexpected(Error{"empty identifier"});
    for (char c : id) {
      if (!is_identifier_char(c)) return std::unexpected(Error{"invalid character in identifier"});
    }
    if (numeric_rule && all_digits(id) && id.size() > 1 && id[0] == '0') {
      return std::unexpected(Error{"numeric identifier has a leading zero"});
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

std::expected<SemVer, Error> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  std::string_view pre, build;
  bool has_pre = false, has_build = false;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  auto first = core.find('.');
  auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos) {
    return std::unexpected(Error{"expected major.minor.patch"});
  }
  auto major = parse_number(core.substr(0, first), "major");
  if (!major) return std::unexpected(major.error());
  auto minor = parse_number(core.substr(first + 1, second - first - 1), "minor");
  if (!minor) return std::unexpected(minor.error());
  auto patch = parse_number(core.substr(second + 1), "patch");
  if (!patch) return std::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (has_pre) {
    auto ids = parse_identifiers(pre, true);
    if (!ids) return std::unexpected(Error{"pre-release: " + ids.error().message});
    v.pre_release = std::move(*ids);
  }
  if (has_build) {
    auto ids = parse_identifiers(build, false);
    if (!ids) return std::unexpected(Error{"build metadata: " + ids.error().message});
    v.build = std::move(*ids);
  }
  return v;
}

}  // namespace shell
