// The window-state file and the rules of the window-state plug-in that need no window: reading
// and writing the table, and what a restore, a move or a resize does to a record.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/paths.h"
#include "shell/window_state.h"

namespace shell::window_state {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* record_keys[] = {"width", "height", "x", "y", "prev_x", "prev_y",
                                       "maximized", "visible", "decorated", "fullscreen"};

bool is_record_key(const json& key) {
  const auto& text = key.get_ref<const std::string&>();
  return std::ranges::any_of(record_keys, [&](const char* known) { return text == known; });
}

std::unexpected<Error> fault(std::string text) { return std::unexpected(Error{std::move(text)}); }

// An integer literal within [low, high]; a fraction or an exponent is not an integer here.
template <class T>
std::expected<T, Error> read_integer(const json& value, std::string_view key) {
  constexpr auto low = static_cast<std::int64_t>(std::numeric_limits<T>::min());
  constexpr auto high = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number <= high) return static_cast<T>(number);
  } else if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    if (number >= low && (number < 0 || static_cast<std::uint64_t>(number) <= high)) {
      return static_cast<T>(number);
    }
  }
  return fault("field `" + std::string(key) + "` is not a " +
               (std::is_signed_v<T> ? "32-bit integer" : "32-bit unsigned integer"));
}

std::expected<bool, Error> read_bool(const json& value, std::string_view key) {
  if (value.is_boolean()) return value.get<bool>();
  return fault("field `" + std::string(key) + "` is not a boolean");
}

std::expected<WindowStateRecord, Error> read_record(const json& object) {
  if (!object.is_object()) return fault("a window state is not an object");
  for (const char* key : record_keys) {
    if (!object.contains(key)) return fault(std::string("missing field `") + key + "`");
  }
  WindowStateRecord record;
  std::expected<void, Error> read;
  auto take = [&](auto& field, const char* key) {
    if (!read) return;
    using Field = std::remove_reference_t<decltype(field)>;
    std::expected<Field, Error> value;
    if constexpr (std::is_same_v<Field, bool>) {
      value = read_bool(object.at(key), key);
    } else {
      value = read_integer<Field>(object.at(key), key);
    }
    if (value) {
      field = *value;
    } else {
      read = std::unexpected(value.error());
    }
  };
  take(record.width, "width");
  take(record.height, "height");
  take(record.x, "x");
  take(record.y, "y");
  take(record.prev_x, "prev_x");
  take(record.prev_y, "prev_y");
  take(record.maximized, "maximized");
  take(record.visible, "visible");
  take(record.decorated, "decorated");
  take(record.fullscreen, "fullscreen");
  if (!read) return std::unexpected(read.error());
  return record;
}

ordered_json record_json(const WindowStateRecord& record) {
  ordered_json object = ordered_json::object();
  object["width"] = record.width;
  object["height"] = record.height;
  object["x"] = record.x;
  object["y"] = record.y;
  object["prev_x"] = record.prev_x;
  object["prev_y"] = record.prev_y;
  object["maximized"] = record.maximized;
  object["visible"] = record.visible;
  object["decorated"] = record.decorated;
  object["fullscreen"] = record.fullscreen;
  return object;
}

std::expected<void, Error> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A name beside the target that no other writer of this process or another one uses.
std::string temporary_name(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

std::string format_state_table(const StateTable& table) {
  ordered_json object = ordered_json::object();
  for (const auto& [label, record] : table) object[label] = record_json(record);
  return object.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

std::expected<StateTable, Error> parse_state_table(std::string_view text) {
  // The reader keeps the last of two equal keys, so a record's own keys are checked for repeats
  // while it is read; they are the keys at depth 2. Repeats of other keys are as ignored as the
  // keys themselves.
  std::vector<std::set<std::string, std::less<>>> open_objects;
  std::optional<std::string> repeated;
  auto watch = [&](int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (depth == 2 && !open_objects.empty() && parsed.is_string() && is_record_key(parsed) &&
            !open_objects.back().insert(parsed.get<std::string>()).second && !repeated) {
          repeated = parsed.get<std::string>();
        }
        break;
      default: break;
    }
    return true;
  };
  json document = json::parse(text.begin(), text.end(), watch, false);
  if (document.is_discarded()) return fault("the state file is not valid JSON");
  if (repeated) return fault("duplicate field `" + *repeated + "`");
  if (!document.is_object()) return fault("the state file does not hold an object");
  StateTable table;
  for (const auto& [label, value] : document.items()) {
    auto record = read_record(value);
    if (!record) return std::unexpected(record.error());
    table.emplace(label, *record);
  }
  return table;
}

std::expected<StateFileLocation, Error> locate_state_file(std::string_view identifier,
                                                          std::string_view file_name) {
  auto folder = app_config_dir(identifier);
  if (!folder) return std::unexpected(folder.error());
  std::string path = *folder;
  if (!path.ends_with('/')) path += '/';
  path += file_name;
  return StateFileLocation{std::move(*folder), std::move(path)};
}

StateTable load_state_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return {};
  auto table = parse_state_table(text.str());
  return table ? std::move(*table) : StateTable{};
}

std::expected<void, Error> write_state_file(const StateFileLocation& location,
                                            const StateTable& table) {
  if (auto made = create_dir_all(location.folder); !made) return made;
  std::string text = format_state_table(table);
  std::string temporary = temporary_name(location.path);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(os_error(errno));
  auto written = write_all(fd, text);
  if (written && ::fsync(fd) != 0) written = std::unexpected(os_error(errno));
  if (::close(fd) != 0 && written) written = std::unexpected(os_error(errno));
  if (written && ::rename(temporary.c_str(), location.path.c_str()) != 0) {
    written = std::unexpected(os_error(errno));
  }
  if (!written) ::unlink(temporary.c_str());
  return written;
}

void update_record(WindowStateRecord& record, const WindowSnapshot& window, std::uint32_t flags) {
  bool maximized = (has(flags, SIZE) || has(flags, POSITION) || has(flags, MAXIMIZED)) &&
                   window.maximized;
  bool minimized = (has(flags, SIZE) || has(flags, POSITION)) && window.minimized;
  if (has(flags, MAXIMIZED)) record.maximized = maximized;
  if (has(flags, FULLSCREEN)) record.fullscreen = window.fullscreen;
  if (has(flags, DECORATIONS)) record.decorated = window.decorated;
  if (has(flags, VISIBLE)) record.visible = window.visible;
  bool normal = !maximized && !minimized;
  if (has(flags, SIZE) && normal && window.width > 0 && window.height > 0) {
    record.width = window.width;
    record.height = window.height;
  }
  if (has(flags, POSITION) && normal) {
    record.x = window.x;
    record.y = window.y;
  }
}

void record_move(WindowStateRecord& record, std::uint32_t flags, bool minimized, std::int32_t x,
                 std::int32_t y) {
  if (!has(flags, POSITION) || minimized) return;
  record.prev_x = record.x;
  record.prev_y = record.y;
  record.x = x;
  record.y = y;
}

void record_resize(WindowStateRecord& record, std::uint32_t flags, bool maximized, bool minimized,
                   std::uint32_t width, std::uint32_t height) {
  if (!has(flags, SIZE) || maximized || minimized) return;
  record.width = width;
  record.height = height;
}

bool corner_on_monitor(const WindowStateRecord& record, const MonitorArea& monitor) {
  // 64 bits: a corner far out must not wrap around onto a monitor.
  const std::int64_t left = record.x, top = record.y;
  const std::int64_t right = left + record.width, bottom = top + record.height;
  const std::int64_t m_left = monitor.x, m_top = monitor.y;
  const std::int64_t m_right = m_left + monitor.width, m_bottom = m_top + monitor.height;
  auto on = [&](std::int64_t cx, std::int64_t cy) {
    return cx >= m_left && cx < m_right && cy >= m_top && cy < m_bottom;
  };
  return on(left, top) || on(right, top) || on(left, bottom) || on(right, bottom);
}

std::optional<RestorePlan> plan_restore(const WindowStateRecord& record, std::uint32_t flags,
                                        std::span<const MonitorArea> monitors) {
  if (is_default(record)) return std::nullopt;
  RestorePlan plan;
  if (has(flags, DECORATIONS)) plan.decorated = record.decorated;
  if (has(flags, POSITION) &&
      std::ranges::any_of(monitors, [&](const auto& m) { return corner_on_monitor(record, m); })) {
    plan.position = record.maximized ? Point{record.prev_x, record.prev_y}
                                     : Point{record.x, record.y};
  }
  // A window cannot be given an empty size; a record that never saw one keeps the window's own.
  if (has(flags, SIZE) && record.width > 0 && record.height > 0) {
    plan.size = Size{record.width, record.height};
  }
  plan.maximize = has(flags, MAXIMIZED) && record.maximized;
  if (has(flags, FULLSCREEN)) plan.fullscreen = record.fullscreen;
  plan.show = has(flags, VISIBLE) && record.visible;
  return plan;
}

}  // namespace shell::window_state
