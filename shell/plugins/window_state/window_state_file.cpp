// The window-state file and the rules of the window-state plug-in that need no window: reading
// and writing the table, and what a restore, a move or a resize does to a record.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "shell/files.h"
#include "shell/paths.h"
#include "plugins/window_state/window_state.h"

namespace shell::window_state {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* record_keys[] = {"width", "height", "x", "y", "prev_x", "prev_y",
                                       "maximized", "visible", "decorated", "fullscreen"};
constexpr int record_key_count = std::size(record_keys);

std::unexpected<Error> fault(std::string text) { return std::unexpected(Error{std::move(text)}); }

// The file is read as a stream of parse events straight into the table: its cost is linear in
// the file's size, whatever the number of labels, and no document tree is built beside the
// table. The JSON reader itself keeps no call stack per nesting level, so deep nesting inside an
// ignored key costs nothing either.
class TableReader {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  bool null() { return scalar(Scalar{}); }
  bool boolean(bool value) { return scalar(Scalar{.is_bool = true, .boolean = value}); }
  bool number_integer(number_integer_t value) {
    return scalar(Scalar{.is_integer = true, .negative = value < 0, .magnitude = magnitude(value)});
  }
  bool number_unsigned(number_unsigned_t value) {
    return scalar(Scalar{.is_integer = true, .magnitude = value});
  }
  bool number_float(number_float_t, const string_t&) { return scalar(Scalar{}); }
  bool string(string_t&) { return scalar(Scalar{}); }
  bool binary(binary_t&) { return scalar(Scalar{}); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    if (skipping_ > 0) return true;
    if (depth_ == 1) {
      label_ = std::move(name);
      return true;
    }
    // depth 2: a key of a record
    field_ = -1;
    for (int i = 0; i < record_key_count; ++i) {
      if (name == record_keys[i]) field_ = i;
    }
    if (field_ < 0) return true;
    if (seen_ & (1u << field_)) return failed("duplicate field `" + name + "`");
    seen_ |= 1u << field_;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    if (!error_) error_ = Error{"the state file is not valid JSON"};
    return false;
  }

  std::expected<StateTable, Error> result() && {
    if (error_) return std::unexpected(*error_);
    return std::move(table_);
  }

 private:
  struct Scalar {
    bool is_bool = false;
    bool boolean = false;
    bool is_integer = false;
    bool negative = false;
    std::uint64_t magnitude = 0;
  };

  static constexpr std::uint64_t magnitude(std::int64_t value) {
    return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                     : static_cast<std::uint64_t>(value);
  }

  bool failed(std::string text) {
    if (!error_) error_ = Error{std::move(text)};
    return false;
  }

  // A value where a record's field, a record or the whole table stands.
  bool scalar(const Scalar& value) {
    if (skipping_ > 0) return true;
    if (depth_ == 0) return failed("the state file does not hold an object");
    if (depth_ == 1) return failed("a window state is not an object");
    return field_ < 0 || take(value);
  }

  bool open(bool object) {
    if (skipping_ > 0 || (depth_ == 2 && field_ < 0)) {
      ++skipping_;  // the value of a key that is ignored, however deep it goes
      return true;
    }
    if (!object) {
      return failed(depth_ == 0   ? "the state file does not hold an object"
                    : depth_ == 1 ? "a window state is not an object"
                                  : wrong_type());
    }
    if (depth_ == 2) return failed(wrong_type());
    ++depth_;
    if (depth_ == 2) {
      record_ = WindowStateRecord{};
      seen_ = 0;
      field_ = -1;
    }
    return true;
  }

  bool close() {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    if (depth_ == 2) {
      for (int i = 0; i < record_key_count; ++i) {
        if (!(seen_ & (1u << i))) {
          return failed(std::string("missing field `") + record_keys[i] + "`");
        }
      }
      // A label given twice keeps its last record, as a JSON object keeps its last value.
      table_.insert_or_assign(label_, record_);
      field_ = -1;
    }
    --depth_;
    return true;
  }

  std::string wrong_type() const {
    std::string key = record_keys[field_];
    bool boolean = field_ >= 6;
    bool is_signed = field_ >= 2;
    return "field `" + key + "` is not a " +
           (boolean     ? "boolean"
            : is_signed ? "32-bit integer"
                        : "32-bit unsigned integer");
  }

  // An integer literal within the field's range, or a boolean; a fraction or an exponent is not
  // an integer here.
  bool take(const Scalar& value) {
    auto integer = [&](auto& field) {
      using T = std::remove_reference_t<decltype(field)>;
      constexpr auto high = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
      constexpr auto low = magnitude(std::numeric_limits<T>::min());  // 0 for unsigned
      if (!value.is_integer || value.magnitude > (value.negative ? low : high)) return false;
      field = value.negative ? static_cast<T>(-static_cast<std::int64_t>(value.magnitude))
                             : static_cast<T>(value.magnitude);
      return true;
    };
    auto flag = [&](bool& field) {
      if (!value.is_bool) return false;
      field = value.boolean;
      return true;
    };
    bool ok = false;
    switch (field_) {
      case 0: ok = integer(record_.width); break;
      case 1: ok = integer(record_.height); break;
      case 2: ok = integer(record_.x); break;
      case 3: ok = integer(record_.y); break;
      case 4: ok = integer(record_.prev_x); break;
      case 5: ok = integer(record_.prev_y); break;
      case 6: ok = flag(record_.maximized); break;
      case 7: ok = flag(record_.visible); break;
      case 8: ok = flag(record_.decorated); break;
      case 9: ok = flag(record_.fullscreen); break;
      default: break;
    }
    return ok || failed(wrong_type());
  }

  StateTable table_;
  std::optional<Error> error_;
  int depth_ = 0;     // containers open above the current value: table 1, record 2
  int skipping_ = 0;  // containers open inside an ignored value
  std::string label_;
  WindowStateRecord record_;
  int field_ = -1;     // the record key whose value comes next, or -1 for an ignored key
  unsigned seen_ = 0;  // the record keys met so far, one bit each
};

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

}  // namespace

std::string format_state_table(const StateTable& table) {
  ordered_json object = ordered_json::object();
  for (const auto& [label, record] : table) object[label] = record_json(record);
  return object.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

std::expected<StateTable, Error> parse_state_table(std::string_view text) {
  TableReader reader;
  bool complete = json::sax_parse(text.begin(), text.end(), &reader);
  auto table = std::move(reader).result();
  if (!complete && table) return fault("the state file is not valid JSON");
  return table;
}

std::expected<StateFileLocation, Error> locate_state_file(std::string_view identifier,
                                                          std::string_view file_name) {
  // The XDG configuration folder, so an empty HOME falls back to the user database's home (the
  // client's own files take HOME as set; see shell/paths.h).
  auto folder = app_config_dir(identifier);
  if (!folder) return std::unexpected(folder.error());
  std::string path = join_path(*folder, file_name);
  return StateFileLocation{std::move(*folder), std::move(path)};
}

StateTable load_state_file(const std::string& path) {
  // Read before any window exists: a FIFO or a huge file in its place must not hold the start.
  auto text = read_file(path);
  if (!text) return {};
  auto table = parse_state_table(*text);
  if (!table) return {};
  // Geometry the window system cannot take is no saved state; dropped here, it is never applied
  // nor written back.
  std::erase_if(*table, [](const auto& entry) { return !fits_window_system(entry.second); });
  return std::move(*table);
}

std::expected<void, Error> write_state_file(const StateFileLocation& location,
                                            const StateTable& table) {
  if (auto made = create_dir_all(location.folder); !made) return made;
  return write_file_atomically(location.path, format_state_table(table));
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

bool fits_window_system(const WindowStateRecord& record) {
  auto coordinate = [](std::int32_t value) {
    return value >= -window_system_limit - 1 && value <= window_system_limit;
  };
  return record.width <= window_system_limit && record.height <= window_system_limit &&
         coordinate(record.x) && coordinate(record.y) && coordinate(record.prev_x) &&
         coordinate(record.prev_y);
}

Size fit_to_monitors(Size size, std::span<const MonitorArea> monitors) {
  auto area = [](const MonitorArea& m) {
    return std::int64_t{std::max(0, m.width)} * std::max(0, m.height);
  };
  auto largest = std::ranges::max_element(monitors, {}, area);
  if (largest == monitors.end() || area(*largest) == 0) return size;
  const bool has_work_area = largest->work_width > 0 && largest->work_height > 0;
  const auto width =
      static_cast<std::uint32_t>(has_work_area ? largest->work_width : largest->width);
  const auto height =
      static_cast<std::uint32_t>(has_work_area ? largest->work_height : largest->height);
  return {std::min(size.width, width), std::min(size.height, height)};
}

std::optional<RestorePlan> plan_restore(const WindowStateRecord& record, std::uint32_t flags,
                                        std::span<const MonitorArea> monitors) {
  if (is_default(record)) return std::nullopt;
  if (!fits_window_system(record)) return std::nullopt;
  RestorePlan plan;
  if (has(flags, DECORATIONS)) plan.decorated = record.decorated;
  if (has(flags, POSITION) &&
      std::ranges::any_of(monitors, [&](const auto& m) { return corner_on_monitor(record, m); })) {
    plan.position = record.maximized ? Point{record.prev_x, record.prev_y}
                                     : Point{record.x, record.y};
  }
  // A window cannot be given an empty size; a record that never saw one keeps the window's own.
  if (has(flags, SIZE) && record.width > 0 && record.height > 0) {
    plan.size = fit_to_monitors(Size{record.width, record.height}, monitors);
  }
  plan.maximize = has(flags, MAXIMIZED) && record.maximized;
  if (has(flags, FULLSCREEN)) plan.fullscreen = record.fullscreen;
  plan.show = has(flags, VISIBLE) && record.visible;
  return plan;
}

}  // namespace shell::window_state
