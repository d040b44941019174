/*
 * Lexical path operations on slash-separated text, plus the lookup of named base folders from the
 * environment. normalize_path, join_paths and resolve_paths all pass their text through
 * normal_segments, which drops "." and empty segments and folds "..", and then rebuild it with
 * joined. dirname and basename only trim trailing slashes and split at the last one; extname
 * builds on basename. Base folders come from a constant table searched by name, and each entry's
 * kind decides whether resolve_base_directory reads an absolute variable, falls back to /tmp,
 * reads user-dirs.dirs, or builds a path under an XDG base folder.
 */
#include "core/path.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "shell/files.h"
#include "shell/paths.h"

namespace shell::core {
namespace {

// The segments of path with "." and empty ones gone and ".." applied; a ".." that would climb
// above the start is kept when the path is relative and dropped when it is absolute.
std::vector<std::string_view> normal_segments(std::string_view path, bool absolute) {
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // The bound is <= so that a path ending in '/' yields one last empty segment and the loop still
  // stops: for "a/" the segments are "a", then "" (skipped), and start becomes 3, which is past
  // the size of 2.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
      // A ".." cancels only a real name; after another ".." it stacks. So the relative "a/../../b"
      // pops "a", keeps the second "..", and gives "../b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(segment);
      }
    } else if (!segment.empty() && segment != ".") {
      kept.push_back(segment);
    }
    start = end + 1;
  }
  return kept;
}

// Puts single slashes between segments, with none at either end; an empty list gives "".
std::string joined(const std::vector<std::string_view>& segments) {
  std::string out;
  for (auto segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

// At least one character is kept, so "/" and "///" both stay "/" instead of becoming empty, while
// "a//" gives "a".
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool path_is_absolute(std::string_view path) noexcept {
  return path.starts_with('/');
}

std::string normalize_path(std::string_view path) {
  // An empty path means the current folder, the same "." a relative path that cancels out to
  // nothing gets below.
  if (path.empty()) return ".";
  const bool absolute = path_is_absolute(path);
  // Recorded before the segments lose it, so that the result can end in '/' as the input did.
  const bool trailing = path.ends_with('/');
  std::string body = joined(normal_segments(path, absolute));
  // The root keeps a single slash even when trailing is set: "/a/../" gives an empty body and
  // returns "/".
  if (absolute) return "/" + body + (trailing && !body.empty() ? "/" : "");
  // Relative text that cancels out, such as "a/..", becomes "."; with a trailing slash, "a/../"
  // gives "./".
  if (body.empty()) body = ".";
  if (trailing) body += '/';
  return body;
}

std::string join_paths(std::span<const std::string> parts) {
  std::string all;
  for (const auto& part : parts) {
    // Empty parts are skipped so they add no doubled slash; when all are empty, all stays "" and
    // normalize_path turns it into ".".
    if (part.empty()) continue;
    if (!all.empty()) all += '/';
    all += part;
  }
  return normalize_path(all);
}

std::string resolve_paths(std::span<const std::string> parts, std::string_view cwd) {
  // The last absolute part is where the path starts. The text is built forwards from there, so
  // the cost stays linear in the input however many parts a page sends.
  std::size_t first = 0;
  bool absolute = false;
  // Scanning from the end stops at the last absolute part, because everything before it would be
  // discarded anyway. For example, {"a", "/b", "c"} starts at "/b" and gives "/b/c".
  for (std::size_t i = parts.size(); i-- > 0;) {
    if (path_is_absolute(parts[i])) {
      first = i;
      absolute = true;
      break;
    }
  }
  // Without an absolute part the cwd leads. The text is then normalised as absolute, so any ".."
  // that would climb above the root is dropped.
  std::string all = absolute ? std::string() : std::string(cwd);
  for (std::size_t i = first; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    if (!all.empty()) all += '/';
    all += parts[i];
  }
  // The result always starts with "/" and has no trailing slash; text that reduces to the root
  // gives "/", because joined returns "".
  return "/" + joined(normal_segments(all, true));
}

std::string path_dirname(std::string_view path) {
  if (path.empty()) return ".";
  std::string_view trimmed = without_trailing_slashes(path);
  if (trimmed == "/") return "/";
  auto slash = trimmed.rfind('/');
  // After trimming, no slash means a bare name whose folder is the current one, so "a/" gives ".".
  if (slash == std::string_view::npos) return ".";
  // Slashes before the last segment are trimmed too, so "a//b" gives "a"; an empty head means the
  // segment hung off the root, so "/a" gives "/".
  std::string_view head = without_trailing_slashes(trimmed.substr(0, slash));
  return head.empty() ? "/" : std::string(head);
}

std::string path_basename(std::string_view path, std::string_view suffix) {
  std::string_view trimmed = without_trailing_slashes(path);
  // The root has no last segment. An empty path also ends with "", because trimmed holds no slash.
  if (trimmed == "/") return "";
  auto slash = trimmed.rfind('/');
  std::string_view base = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  // A suffix equal to the whole segment is kept, so basename("x/.js", ".js") is ".js", while
  // basename("a.js", ".js") is "a".
  if (!suffix.empty() && base != suffix && base.ends_with(suffix)) {
    base.remove_suffix(suffix.size());
  }
  return std::string(base);
}

std::string path_extname(std::string_view path) {
  std::string base = path_basename(path);
  auto dot = base.rfind('.');
  if (dot == std::string::npos) return "";
  // A segment made of dots and a name after them (".profile", "..") has no extension.
  bool leading_dots_only = std::all_of(base.begin(), base.begin() + static_cast<long>(dot),
                                       [](char c) { return c == '.'; });
  // For "a.tar.gz" the last dot is at 5 and "a.tar" is not all dots, which gives ".gz"; "file."
  // gives ".".
  return leading_dots_only ? "" : base.substr(dot);
}

namespace {

// Chooses the rule resolve_base_directory applies to an entry; the meaning of variable and
// home_default depends on it.
enum class Kind { base, user, runtime, temp };

struct BaseDirectory {
  std::string_view name;
  Kind kind;
  // base: the XDG variable and the home-relative default. user: the user-dirs.dirs key.
  std::string_view variable;
  std::string_view home_default;
  std::string_view below;  // joined to the result: "{id}" for the identifier, "fonts", ...
};

// User entries use variable as their user-dirs.dirs key, and of them only desktop has a
// home_default. Runtime and temp entries use variable alone.
constexpr BaseDirectory directories[] = {
    {"home", Kind::base, "", "", ""},
    {"cache", Kind::base, "XDG_CACHE_HOME", ".cache", ""},
    {"config", Kind::base, "XDG_CONFIG_HOME", ".config", ""},
    {"data", Kind::base, "XDG_DATA_HOME", ".local/share", ""},
    {"local-data", Kind::base, "XDG_DATA_HOME", ".local/share", ""},
    {"font", Kind::base, "XDG_DATA_HOME", ".local/share", "fonts"},
    {"app-cache", Kind::base, "XDG_CACHE_HOME", ".cache", "{id}"},
    {"app-config", Kind::base, "XDG_CONFIG_HOME", ".config", "{id}"},
    {"app-data", Kind::base, "XDG_DATA_HOME", ".local/share", "{id}"},
    {"app-local-data", Kind::base, "XDG_DATA_HOME", ".local/share", "{id}"},
    {"app-log", Kind::base, "XDG_DATA_HOME", ".local/share", "{id}/logs"},
    {"runtime", Kind::runtime, "XDG_RUNTIME_DIR", "", ""},
    {"temp", Kind::temp, "TMPDIR", "", ""},
    {"desktop", Kind::user, "XDG_DESKTOP_DIR", "Desktop", ""},
    {"document", Kind::user, "XDG_DOCUMENTS_DIR", "", ""},
    {"download", Kind::user, "XDG_DOWNLOAD_DIR", "", ""},
    {"audio", Kind::user, "XDG_MUSIC_DIR", "", ""},
    {"picture", Kind::user, "XDG_PICTURES_DIR", "", ""},
    {"video", Kind::user, "XDG_VIDEOS_DIR", "", ""},
    {"public", Kind::user, "XDG_PUBLICSHARE_DIR", "", ""},
    {"template", Kind::user, "XDG_TEMPLATES_DIR", "", ""},
};

// A linear scan of the fixed table; names not in it give nullptr.
const BaseDirectory* find_directory(std::string_view name) {
  for (const auto& d : directories) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

// An unset variable and a relative one both come back empty, so callers fall back exactly as if
// the variable were unset.
std::optional<std::string> absolute_variable(const EnvLookup& env, std::string_view name) {
  auto value = env(name);
  if (!value || !path_is_absolute(*value)) return std::nullopt;  // relative values are invalid
  return value;
}

// One value of user-dirs.dirs: a quoted path that is absolute or starts with "$HOME".
std::optional<std::string> user_dirs_entry(const std::string& file_text, std::string_view key,
                                           const std::string& home) {
  std::istringstream lines(file_text);
  std::string line;
  std::optional<std::string> found;
  while (std::getline(lines, line)) {
    std::string_view view(line);
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
    // The key must come first on the line after indentation; a longer name that starts with the
    // key fails the "=\"" check below.
    if (view.starts_with('#') || !view.starts_with(key)) continue;
    view.remove_prefix(key.size());
    // Only the form KEY="value" is read, with no spaces around '=', and the value ends at the next
    // double quote.
    if (!view.starts_with("=\"")) continue;
    view.remove_prefix(2);
    auto close = view.find('"');
    if (close == std::string_view::npos) continue;
    std::string_view value = view.substr(0, close);
    // $HOME must stand alone or be followed by '/'. So "$HOME/Music" gives home + "/Music", while
    // "$HOMEX" is not replaced and, being relative, is not accepted either.
    if (value.starts_with("$HOME") && (value.size() == 5 || value[5] == '/')) {
      found = home + std::string(value.substr(5));
    } else if (path_is_absolute(value)) {
      found = std::string(value);
    }
  }
  return found;  // the last valid line wins, as when the file is sourced by a shell
}

}  // namespace

bool is_base_directory_name(std::string_view name) noexcept {
  return find_directory(name);
}

std::expected<std::string, Error> resolve_base_directory(std::string_view name,
                                                         std::string_view identifier,
                                                         const EnvLookup& env) {
  const BaseDirectory* dir = find_directory(name);
  // Unknown names fail with the name quoted; known names that cannot be placed fail later through
  // unknown, with a different text.
  if (!dir) return std::unexpected(Error{"unknown folder name `" + std::string(name) + "`"});
  auto unknown = [&] {
    return std::unexpected(Error{"the " + std::string(name) + " folder is not known here"});
  };
  switch (dir->kind) {
    case Kind::runtime:
      // The runtime folder has no fallback: without an absolute variable it fails.
      if (auto value = absolute_variable(env, dir->variable)) return *value;
      return unknown();
    case Kind::temp:
      if (auto value = absolute_variable(env, dir->variable)) return *value;
      // Used when TMPDIR is unset or relative.
      return std::string("/tmp");
    case Kind::user: {
      auto home = home_dir(env);
      auto config = xdg_base_dir("XDG_CONFIG_HOME", ".config", env);
      // Both home and the configuration folder must be known before the file is read, so a user
      // folder fails without either, even desktop with its default.
      if (!home || !config) return unknown();
      // Read without blocking: a FIFO in the file's place must not hold the page's call.
      if (auto text = read_file(join_path(*config, "user-dirs.dirs"))) {
        // A valid entry in the file wins over the desktop default. A missing file, or no valid
        // line for the key, falls through.
        if (auto entry = user_dirs_entry(*text, dir->variable, *home)) return *entry;
      }
      // Only the desktop has a fixed place when the user has not chosen one.
      if (!dir->home_default.empty()) return join_path(*home, dir->home_default);
      return unknown();
    }
    case Kind::base: {
      auto base = xdg_base_dir(dir->variable, dir->home_default, env);
      if (!base) return unknown();
      std::string below(dir->below);
      // Only a leading "{id}" is replaced, so app-log with the identifier "org.x" gives
      // "org.x/logs" below the data folder, while "fonts" is used as it stands.
      if (below.starts_with("{id}")) below.replace(0, 4, identifier);
      return join_path(*base, below);
    }
  }
  // Reached only if kind holds a value outside the enumerators, since every case returns.
  return unknown();
}

}  // namespace shell::core
