/*
 * Stores resources in an ordered map keyed by ids from a counter incremented on each add, so ids
 * are not reused after close. Lookups hand out shared pointers, and finding an id from a raw
 * pointer is a linear scan over the map.
 */
#include "core/resources.h"

namespace shell::core {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  ResourceId id = next_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

std::shared_ptr<Resource> ResourceTable::get(ResourceId id) const {
  auto it = resources_.find(id);
  return it == resources_.end() ? nullptr : it->second;
}

std::optional<ResourceId> ResourceTable::find(const Resource* resource) const {
  for (const auto& [id, held] : resources_) {
    if (held.get() == resource) return id;
  }
  return std::nullopt;
}

bool ResourceTable::close(ResourceId id) {
  return resources_.erase(id) > 0;
}

std::string ResourceTable::invalid_id_text(ResourceId id) {
  return "resource id " + std::to_string(id) + " is invalid";
}

std::string ResourceTable::wrong_kind_text(ResourceId id, std::string_view kind) {
  return "resource id " + std::to_string(id) + " is not " + std::string(kind);
}

}  // namespace shell::core
