#pragma once

// Windows and their web views, known by label. A Window is a cheap handle: every operation looks
// the label up again on the main thread, so a handle to a window that is gone does nothing.
// Operations may be called from any thread; they are carried out on the main thread, at once when
// called there, else queued, in request order.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/error.h"
#include "shell/rgba_image.h"
#include "web/url.h"

namespace shell {

class App;
class Window;

enum class PageLoadEvent { started, finished };

struct DownloadRequest {
  std::string url;
  std::string destination;  // empty: the engine's choice; the hook may set a path
};
struct DownloadFinished {
  std::string url;
  std::string path;  // empty when unknown
  bool success = false;
  std::string error;  // the engine's reason when it failed
};

// Web-view policy: what the page may open and load. `user_gesture` tells whether the person's own
// click or key press started the navigation; the engine does not say which frame navigates.
using NavigationHook = std::function<bool(const web::Url& target, bool user_gesture)>;
// Answers whether a new window may be created; this shell opens none, so the hook loads or hands
// on the address itself.
using NewWindowHook = std::function<bool(const web::Url& target, bool user_gesture)>;
using PageLoadHook = std::function<void(Window& webview, const web::Url& url, PageLoadEvent)>;
// Called when a download is asked for (answer: may it go on) and when it ends.
struct DownloadHook {
  std::function<bool(DownloadRequest&)> requested;
  std::function<void(const DownloadFinished&)> finished;
};

// Window policy: close requests and geometry.
enum class WindowEventKind { close_requested, destroyed, moved, resized, focused, unfocused };
class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
  WindowEventKind kind() const noexcept { return kind_; }
  // For a close request: keep the window open.
  void prevent_close() noexcept { prevented_ = true; }
  bool close_prevented() const noexcept { return prevented_; }

 private:
  WindowEventKind kind_;
  bool prevented_ = false;
};
using WindowEventHandler = std::function<void(Window& window, WindowEvent& event)>;

struct WindowConfig {
  std::string label;
  std::string first_page = "index.html";  // resolved against the local page address
  std::string title;
  double width = 800, height = 600;                  // inner size, logical pixels
  std::optional<double> min_width, min_height;       // separate limits
  std::optional<double> max_width, max_height;
  bool resizable = true;
  bool focused = true;
  bool fullscreen = false;
  // The window's icon: one picture at each size that the desktop may show, smallest first; copied
  // when the window is built. Empty: the application context's default window icon.
  std::vector<RgbaImage> icons;
  std::string data_folder;  // persistent web data; empty: the engine's default
  NavigationHook on_navigation;
  NewWindowHook on_new_window;
  PageLoadHook on_page_load;
  DownloadHook on_download;
};

struct PhysicalRect {
  int x = 0, y = 0, width = 0, height = 0;
};

class Window {
 public:
  Window(App& app, std::string label) : app_(&app), label_(std::move(label)) {}

  const std::string& label() const noexcept { return label_; }
  App& app() const noexcept { return *app_; }

  // Starts loading url in the web view, on the main thread; how the load went is told by the
  // page-load hook. A closed window does nothing.
  void navigate(const web::Url& url) const;
  // Errors only when the main loop can no longer be reached.
  std::expected<void, Error> evaluate_script(std::string script) const;
  std::expected<void, Error> set_title(std::string title) const;
  std::expected<void, Error> unminimize() const;
  std::expected<void, Error> focus() const;
  std::expected<void, Error> destroy() const;
  // Queued to the main loop; replaces the window's earlier handler.
  std::expected<void, Error> on_window_event(WindowEventHandler handler) const;

 private:
  App* app_;
  std::string label_;
};

// Letters, digits and "-", "/", ":", "_".
bool is_valid_label(std::string_view label) noexcept;

}  // namespace shell
