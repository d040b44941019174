// torvale_manifestgen OUTPUT
//
// Writes the C++ source of the application's permission manifests (context/manifests.h): every
// record as a constant in static storage, in the key order of its map, so that the program looks
// them up where they lie instead of assembling maps of texts at every start.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "manifest_rules.h"
#include "source_writer.h"

namespace {

using namespace context::manifests;

class SourceWriter {
 public:
  // A constant array of names, written once however many records hold the same list.
  std::string names(const std::vector<std::string>& list) {
    auto [it, added] = name_lists_.try_emplace(list, "names_" + std::to_string(name_lists_.size()));
    if (added) {
      decls_ += "constexpr std::string_view " + it->second + "[] = {";
      for (std::size_t i = 0; i < list.size(); ++i) decls_ += (i ? ", " : "") + text(list[i]);
      decls_ += "};\n";
    }
    return it->second;
  }

  std::string scope_list(const std::vector<ScopeEntry>& entries) {
    if (entries.empty()) return "acl::StoredScopeList{}";
    std::string name = "scope_" + std::to_string(scope_count_++);
    decls_ += "constexpr acl::StoredScopeEntry " + name + "[] = {\n";
    for (const ScopeEntry& e : entries)
      decls_ += "    {" + text(e.key) + ", " + text(e.text) + "},\n";
    decls_ += "};\n";
    return "acl::StoredScopeList(" + name + ")";
  }

  std::string permission_set(const PermissionSet& set) {
    std::string out = "{.identifier = " + text(set.identifier);
    if (!set.permissions.empty()) out += ", .permissions = " + names(set.permissions);
    return out + "}";
  }

  std::string permission(const Permission& p) {
    std::string out = "{.identifier = " + text(p.identifier);
    if (!p.allowed_commands.empty()) out += ", .allowed_commands = " + names(p.allowed_commands);
    if (!p.denied_commands.empty()) out += ", .denied_commands = " + names(p.denied_commands);
    if (p.scope_allow) out += ", .scope_allow = " + scope_list(*p.scope_allow);
    return out + "}";
  }

  // The entries of a map, already in key order, as a sorted array; the compiler checks the order.
  template <typename Record, typename Write>
  std::string static_map(std::string_view type, const std::map<std::string, Record>& map,
                         Write write) {
    std::string map_type = "acl::StaticTextMap<acl::" + std::string(type) + ">";
    if (map.empty()) return map_type + "{}";
    std::string name = "entries_" + std::to_string(map_count_++);
    std::string body;
    for (const auto& [key, record] : map)
      body += "    {" + text(key) + ", " + write(record) + "},\n";
    decls_ += "constexpr " + map_type + "::value_type " + name + "[] = {\n" + body + "};\n";
    decls_ += "static_assert(std::ranges::is_sorted(" + name + ", {}, &" + map_type +
              "::value_type::first));\n";
    return map_type + "(" + name + ")";
  }

  std::string manifest(const PermissionManifest& m) {
    std::string out = "{";
    if (m.default_set)
      out += ".default_set = acl::PermissionSet" + permission_set(*m.default_set) + ", ";
    out += ".permissions = " + static_map("Permission", m.permissions,
                                          [&](const Permission& p) { return permission(p); });
    out += ", .permission_sets = " +
           static_map("PermissionSet", m.permission_sets,
                      [&](const PermissionSet& s) { return permission_set(s); });
    return out + "}";
  }

  std::string source(const ManifestTable& table) {
    std::string table_expression = static_map(
        "PermissionManifest", table, [&](const PermissionManifest& m) { return manifest(m); });
    return "// Written by torvale_manifestgen while building; edit tools/manifestgen instead.\n\n"
           "#include <algorithm>\n#include <string_view>\n\n#include \"context/manifests.h\"\n\n"
           "namespace context {\nnamespace {\n\nnamespace acl = shell::acl;\n"
           "using namespace std::string_view_literals;\n\n" +
           decls_ +
           "\n}  // namespace\n\nshell::acl::ManifestTable build_manifest_table() {\n"
           "  return " +
           table_expression + ";\n}\n\n}  // namespace context\n";
  }

 private:
  static std::string text(std::string_view t) { return tools::string_literal(t) + "sv"; }

  std::string decls_;
  std::map<std::vector<std::string>, std::string> name_lists_;
  std::size_t scope_count_ = 0;
  std::size_t map_count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: torvale_manifestgen OUTPUT\n");
    return 2;
  }
  ManifestTable table;
  add_core_manifests(table);
  add_plugin_manifests(table);
  add_fs_manifest(table);
  SourceWriter writer;
  auto written = tools::write_file(argv[1], writer.source(table));
  if (!written) {
    std::fprintf(stderr, "torvale_manifestgen: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
