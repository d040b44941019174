#pragma once

// Native menus that a page builds: a tree of nodes kept in the page's resource table, and the
// GTK widgets made from it for a window's menu bar or a pop-up. Internal to the shell; main
// thread only.
//
// The tree is the truth; widgets are made from it and made again after every change, so one
// node may show in several menus at once.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/group.h"
#include "core/resources.h"

namespace shell::core {

enum class MenuKind { menu, submenu, item, check, icon, predefined };
std::optional<MenuKind> menu_kind_from_name(std::string_view name) noexcept;
std::string_view menu_kind_name(MenuKind kind) noexcept;

// What a predefined item does; its default text comes with it.
enum class PredefinedAction {
  separator,
  copy,
  cut,
  paste,
  select_all,
  undo,
  redo,
  minimize,
  maximize,
  fullscreen,
  close_window,
  quit
};
std::optional<PredefinedAction> predefined_from_name(std::string_view name) noexcept;
std::string_view predefined_text(PredefinedAction action) noexcept;

struct Accelerator {
  std::string text;        // as the page wrote it
  unsigned key = 0;        // GDK key value
  unsigned modifiers = 0;  // GdkModifierType
};
// "CmdOrCtrl+Shift+S", "Alt+F4", "Ctrl+Plus": modifiers, then one key, joined by "+".
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

struct MenuNode final : Resource {
  static constexpr std::string_view kind = "a menu or menu item";

  MenuKind type = MenuKind::item;
  std::string id;
  std::string text;  // as far as it can show: display_text_limit bytes at most
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::shared_ptr<ImageResource> icon;
  PredefinedAction action = PredefinedAction::separator;
  std::vector<std::shared_ptr<MenuNode>> children;  // menus and submenus
  // The web view whose page hears of clicks on this item.
  std::string owner;

  bool holds_items() const noexcept { return type == MenuKind::menu || type == MenuKind::submenu; }
  // Whether node is this one or lies anywhere below it.
  bool contains(const MenuNode* node) const noexcept;
};

// The widgets side, in menu_view.cpp.
class MenuViews {
 public:
  explicit MenuViews(std::shared_ptr<CoreState> state);
  ~MenuViews();
  // Shows the menu as the window's menu bar, in place of any it had.
  std::expected<void, std::string> set_window_menu(const std::string& window,
                                                   std::shared_ptr<MenuNode> menu);
  // The menu bar of every window, now and for windows made later.
  void set_app_menu(const std::shared_ptr<MenuNode>& menu);
  void window_created(const std::string& window);
  // Pops the menu up over the window at (x, y) physical pixels of its client area, or at the
  // pointer.
  std::expected<void, std::string> popup(const std::string& window,
                                         const std::shared_ptr<MenuNode>& menu,
                                         std::optional<std::pair<double, double>> at);
  // After a change to any node: the bars are made again once the current event is done.
  void changed();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell::core
