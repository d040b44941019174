#pragma once

// Semantic versions (semver.org 2.0.0): the application's version is parsed once at start-up.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/error.h"

namespace shell {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

std::expected<SemVer, Error> parse_semver(std::string_view text);

}  // namespace shell
