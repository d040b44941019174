#pragma once

// Builds the layout of a constant perfect-hash map (context/page_table.h) for a set of keys: the
// hash key, one displacement pair per bucket, and which key goes into which slot.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/page_table.h"

namespace tools {

struct PerfectHashLayout {
  std::uint64_t key = 0;
  std::vector<context::detail::Displacement> displacements;
  std::vector<std::size_t> slots;  // slots[i]: the index, in the input, of the key in slot i
};

// Fails for duplicate keys, or when no hash key of the fixed search sequence places them all.
// The sequence is fixed so that the same keys always give the same table.
std::expected<PerfectHashLayout, std::string> build_perfect_hash(
    std::span<const std::string_view> keys);

}  // namespace tools
