#pragma once

// Native objects that a page holds by number (images, menus): each web view has a table of its
// own, so one page can neither see nor close another's. Main thread only.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/image.h"

namespace shell::core {

using ResourceId = std::uint32_t;

class Resource {
 public:
  virtual ~Resource() = default;
};

// An image resource: 8-bit RGBA pixels, row after row.
struct ImageResource final : Resource {
  static constexpr std::string_view kind = "an image";
  explicit ImageResource(DecodedImage pixels) : image(std::move(pixels)) {}
  DecodedImage image;
};

class ResourceTable {
 public:
  // Ids start at 1 and are never handed out twice by one table.
  ResourceId add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> get(ResourceId id) const;
  // The resource as T (which names its kind in T::kind), or the error text for the page.
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> get_as(ResourceId id) const {
    auto found = get(id);
    if (!found) return std::unexpected(invalid_id_text(id));
    auto typed = std::dynamic_pointer_cast<T>(found);
    if (!typed) return std::unexpected(wrong_kind_text(id, T::kind));
    return typed;
  }
  // The id of a resource held here, if it is.
  std::optional<ResourceId> find(const Resource* resource) const;
  // Answers whether the id was there. Others who share the resource keep it.
  bool close(ResourceId id);
  void clear() { resources_.clear(); }
  std::size_t size() const noexcept { return resources_.size(); }

  static std::string invalid_id_text(ResourceId id);
  static std::string wrong_kind_text(ResourceId id, std::string_view kind);

 private:
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
  ResourceId next_ = 1;
};

}  // namespace shell::core
