#include "perfect_hash.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace tools {
namespace {

using context::detail::Displacement;
using context::detail::KeyHash;

// Small buckets keep the search for each displacement pair short.
constexpr std::size_t keys_per_bucket = 5;
constexpr int max_attempts = 256;
constexpr std::size_t free_slot = static_cast<std::size_t>(-1);

// Places the largest buckets first, while most slots are still free, trying displacement pairs
// until every key of the bucket lands on a slot of its own.
std::optional<PerfectHashLayout> try_hash_key(std::uint64_t key,
                                              std::span<const std::string_view> keys) {
  const std::size_t n = keys.size();
  const std::size_t bucket_count = (n + keys_per_bucket - 1) / keys_per_bucket;

  std::vector<KeyHash> hashes;
  hashes.reserve(n);
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) {
    hashes.push_back(context::detail::hash_key(key, keys[i]));
    buckets[hashes[i].g % bucket_count].push_back(i);
  }
  std::vector<std::size_t> order(bucket_count);
  // libstdc++ 12 has no std::ranges::iota.
  std::iota(order.begin(), order.end(), std::size_t{0});  // NOLINT(modernize-use-ranges)
  std::ranges::stable_sort(
      order, [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHashLayout layout{key, std::vector<Displacement>(bucket_count, Displacement{0, 0}),
                           std::vector<std::size_t>(n, free_slot)};
  // Slots taken by the pair being tried, marked by trial number so nothing needs clearing.
  std::vector<std::uint64_t> trial_of_slot(n, 0);
  std::uint64_t trial = 0;
  for (const std::size_t bucket : order) {
    if (buckets[bucket].empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++trial;
        bool fits = true;
        for (const std::size_t i : buckets[bucket]) {
          const std::size_t slot = context::detail::slot_of(hashes[i], {d1, d2}, n);
          if (layout.slots[slot] != free_slot || trial_of_slot[slot] == trial) {
            fits = false;
            break;
          }
          trial_of_slot[slot] = trial;
        }
        if (!fits) continue;
        for (const std::size_t i : buckets[bucket]) {
          layout.slots[context::detail::slot_of(hashes[i], {d1, d2}, n)] = i;
        }
        layout.displacements[bucket] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return layout;
}

}  // namespace

std::expected<PerfectHashLayout, std::string> build_perfect_hash(
    std::span<const std::string_view> keys) {
  std::vector<std::string_view> sorted(keys.begin(), keys.end());
  std::ranges::sort(sorted);
  if (const auto twin = std::ranges::adjacent_find(sorted); twin != sorted.end()) {
    return std::unexpected("duplicate key \"" + std::string(*twin) + "\"");
  }

  std::uint64_t state = 0x746f7276616c6521ULL;
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    state += 0x9e3779b97f4a7c15ULL;
    const std::uint64_t key = context::detail::mix64(state);
    if (keys.empty()) return PerfectHashLayout{key, {}, {}};
    if (auto layout = try_hash_key(key, keys)) return std::move(*layout);
  }
  return std::unexpected("no hash key places all " + std::to_string(keys.size()) + " keys");
}

}  // namespace tools
