#pragma once

// Remembered window geometry: which parts of a window's state are kept, the record kept per
// window label, the state file's format, and the rules that turn a record into a restore and
// window events into record updates. Pure: no toolkit calls, callable from any thread. The
// window-state plug-in applies these rules to real windows on the main thread.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/error.h"

namespace shell::window_state {

// Bits of a flag set (a std::uint32_t); the page-side API uses the same names and values.
enum StateFlags : std::uint32_t {
  SIZE = 1,
  POSITION = 2,
  MAXIMIZED = 4,
  VISIBLE = 8,
  DECORATIONS = 16,
  FULLSCREEN = 32,
  ALL = 63,
};

constexpr bool has(std::uint32_t flags, StateFlags flag) noexcept { return (flags & flag) != 0; }

// One window's state. Sizes and positions are physical pixels; the field order is the key order
// of the state file.
struct WindowStateRecord {
  std::uint32_t width = 0;   // inner size
  std::uint32_t height = 0;
  std::int32_t x = 0;        // outer position
  std::int32_t y = 0;
  std::int32_t prev_x = 0;   // x and y before the last recorded move
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowStateRecord&) const = default;
};

// A record equal to the default one counts as no saved state.
inline bool is_default(const WindowStateRecord& record) { return record == WindowStateRecord{}; }

using StateTable = std::map<std::string, WindowStateRecord, std::less<>>;

// The state file's text: an object of records by label, two blanks of indentation per level, no
// line feed at the end; "{}" for an empty table.
std::string format_state_table(const StateTable& table);

// Reads a state file's text. Every record needs all ten keys, each once; other keys are ignored.
// Any fault anywhere is an error: the caller then starts with an empty table.
std::expected<StateTable, Error> parse_state_table(std::string_view text);

// The file in the identifier's configuration folder, e.g. ~/.config/<identifier>/<file_name>.
struct StateFileLocation {
  std::string folder;
  std::string path;
};
std::expected<StateFileLocation, Error> locate_state_file(std::string_view identifier,
                                                          std::string_view file_name);

// The table in the file at path; empty when the file is missing, not a regular file, over the size
// limit of small files, unreadable or malformed. Records that do not fit the window system are
// left out.
StateTable load_state_file(const std::string& path);

// Creates the folder with its missing parents and replaces the file with the table. The text is
// written to a temporary file beside it first and then renamed over it, so a crash or a full disk
// never leaves a half-written state file behind.
std::expected<void, Error> write_state_file(const StateFileLocation& location,
                                            const StateTable& table);

// What a window tells of itself at one moment, in physical pixels.
struct WindowSnapshot {
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool visible = true;
  std::uint32_t width = 0;  // inner size
  std::uint32_t height = 0;
  std::int32_t x = 0;  // outer position
  std::int32_t y = 0;
};

// Copies the flagged parts of the window's state into the record. Size and position are left
// alone while the window is maximized or minimized, so the record keeps its normal geometry;
// prev_x and prev_y are never changed here.
void update_record(WindowStateRecord& record, const WindowSnapshot& window, std::uint32_t flags);

// The event listener's rules. A move shifts x, y into prev_x, prev_y; a move of a minimized
// window and a resize of a maximized or minimized one are not recorded.
void record_move(WindowStateRecord& record, std::uint32_t flags, bool minimized, std::int32_t x,
                 std::int32_t y);
void record_resize(WindowStateRecord& record, std::uint32_t flags, bool maximized, bool minimized,
                   std::uint32_t width, std::uint32_t height);

// A connected monitor's area on the desktop, physical pixels, and the size of its work area (the
// part that panels and docks leave to windows); a work area of 0 × 0 stands for the whole monitor.
struct MonitorArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t work_width = 0;
  std::int32_t work_height = 0;
};

// Whether one of the four corners of the record's rectangle (outer position, inner size) lies on
// the monitor; its left and top edges belong to it, its right and bottom edges do not.
bool corner_on_monitor(const WindowStateRecord& record, const MonitorArea& monitor);

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// The changes a restore makes, in the order they are applied: decorations, outer position,
// inner size, maximize, fullscreen, then show and focus.
struct RestorePlan {
  std::optional<bool> decorated;
  std::optional<Point> position;
  std::optional<Size> size;
  bool maximize = false;
  std::optional<bool> fullscreen;
  bool show = false;
};

// X11 takes sizes and coordinates of 16 bits; GDK refuses anything wider than 32767. A record
// beyond that was not written by a real window and is no saved state.
inline constexpr std::int32_t window_system_limit = 32767;
bool fits_window_system(const WindowStateRecord& record);

// The size cut down, in each direction, to the work area of the largest monitor, so that a size
// saved on a bigger monitor fits on one now; with no monitor known, the size as it is.
Size fit_to_monitors(Size size, std::span<const MonitorArea> monitors);

// The restore for a saved record, or nothing when the record counts as no saved state: a default
// record, or one whose geometry no window can have (beyond what the window system takes). A size
// larger than the monitors is cut down to fit (fit_to_monitors), and the flags are restored as
// saved. A maximized window goes back to where it stood before it was maximized; a window whose
// saved rectangle lies on no monitor is left where the window manager puts it.
std::optional<RestorePlan> plan_restore(const WindowStateRecord& record, std::uint32_t flags,
                                        std::span<const MonitorArea> monitors);

}  // namespace shell::window_state
