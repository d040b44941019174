#pragma once

// The embedded pages: every file of the page folder, Brotli-compressed at build time and looked
// up through a constant perfect-hash map, together with the content-security hash lists.
//
// All table data lives in static storage; an EmbeddedPageTable only refers to it, so copying one
// is cheap and any number of threads may read one at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace context {

namespace detail {

// One pair per bucket of a perfect-hash map: it moves the bucket's keys onto free slots.
struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// The three numbers that one key's hash is cut into: the bucket chooser and the two terms that
// the bucket's displacement pair combines into a slot.
struct KeyHash {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

constexpr std::uint64_t mix64(std::uint64_t x) noexcept {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// The build-time generator and the run-time lookup must agree on this function bit for bit,
// which is why it lives here and nowhere else.
constexpr KeyHash hash_key(std::uint64_t key, std::string_view text) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ key;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  h = mix64(h ^ text.size());
  const std::uint64_t second = mix64(h ^ 0x9e3779b97f4a7c15ULL);
  return {static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(h),
          static_cast<std::uint32_t>(second)};
}

// Unsigned 32-bit arithmetic wraps, which the generator relies on as well.
constexpr std::size_t slot_of(const KeyHash& h, Displacement d, std::size_t slots) noexcept {
  const std::uint32_t mixed = d.d2 + h.f1 * d.d1 + h.f2;
  return mixed % slots;
}

template <typename Value>
struct MapEntry {
  std::string_view key;
  Value value;
};

template <typename Value>
struct PerfectHashMap {
  std::uint64_t key = 0;
  std::span<const Displacement> displacements;
  std::span<const MapEntry<Value>> entries;

  const Value* find(std::string_view text) const noexcept {
    if (entries.empty() || displacements.empty()) return nullptr;
    const KeyHash h = hash_key(key, text);
    const Displacement d = displacements[h.g % displacements.size()];
    const MapEntry<Value>& entry = entries[slot_of(h, d, entries.size())];
    return entry.key == text ? &entry.value : nullptr;
  }
};

using PageMap = PerfectHashMap<std::span<const std::uint8_t>>;
using HashListMap = PerfectHashMap<std::span<const std::string_view>>;

struct PageTableData {
  PageMap pages;                                    // path with leading "/" -> Brotli stream
  std::span<const std::string_view> global_hashes;  // content-security hashes of every page
  HashListMap page_hashes;                          // path -> that page's own hashes
};

// Generated at build time from the page folder.
extern const PageTableData embedded_page_data;

}  // namespace detail

class EmbeddedPageTable {
 public:
  explicit constexpr EmbeddedPageTable(const detail::PageTableData& data) noexcept : data_(data) {}

  // The page's bytes, decompressed on each call; nullopt for a path that names no page. A path
  // without a leading "/" is looked up as if it had one.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;

  // The paths of all pages, each with its leading "/".
  std::vector<std::string_view> list() const;

  // The global content-security hashes followed by the page's own.
  std::vector<std::string_view> csp_hashes(std::string_view path) const;

 private:
  detail::PageTableData data_;
};

// The table of the pages compiled into this program.
EmbeddedPageTable make_embedded_page_table();

}  // namespace context
