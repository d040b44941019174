// GTK widgets for the page's menus: a window's menu bar and pop-ups, made from the menu tree
// and made again after it changes; a click on an item goes to its page as the "menu-click"
// event, or does what a predefined item does.

#include <gtk/gtk.h>

#include <cctype>
#include <map>

#include "app/native.h"
#include "core/menu.h"
#include "base/display_text.h"

namespace shell::core {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Key names a page may write beside single characters and GDK's own names ("F5", "comma").
struct NamedKey {
  std::string_view name;
  unsigned key;
};
constexpr NamedKey named_keys[] = {
    {"enter", GDK_KEY_Return},        {"return", GDK_KEY_Return}, {"escape", GDK_KEY_Escape},
    {"esc", GDK_KEY_Escape},          {"space", GDK_KEY_space},   {"tab", GDK_KEY_Tab},
    {"backspace", GDK_KEY_BackSpace}, {"delete", GDK_KEY_Delete}, {"insert", GDK_KEY_Insert},
    {"home", GDK_KEY_Home},           {"end", GDK_KEY_End},       {"pageup", GDK_KEY_Page_Up},
    {"pagedown", GDK_KEY_Page_Down},  {"up", GDK_KEY_Up},         {"down", GDK_KEY_Down},
    {"left", GDK_KEY_Left},           {"right", GDK_KEY_Right},   {"plus", GDK_KEY_plus},
    {"minus", GDK_KEY_minus},
};

}  // namespace

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  auto invalid = [&] {
    return std::unexpected("invalid accelerator `" + std::string(clip_display_text(text)) + "`");
  };
  // No accelerator is anywhere near this long; a longer text is not taken apart at all.
  if (text.size() > display_text_limit) return invalid();
  Accelerator out{std::string(text), 0, 0};
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    std::string_view token =
        text.substr(start, plus == std::string_view::npos ? text.npos : plus - start);
    std::string name = lower(token);
    if (plus == std::string_view::npos) {
      if (token.size() == 1 && std::isprint(static_cast<unsigned char>(token[0]))) {
        out.key = gdk_keyval_to_lower(gdk_unicode_to_keyval(static_cast<unsigned char>(token[0])));
      } else {
        for (const auto& named : named_keys) {
          if (named.name == name) out.key = named.key;
        }
        if (!out.key && !token.empty()) {
          unsigned key = gdk_keyval_from_name(std::string(token).c_str());
          if (key != GDK_KEY_VoidSymbol) out.key = key;
        }
      }
      if (!out.key) return invalid();
      return out;
    }
    // On Linux the "command" modifier of other systems is Control.
    if (name == "ctrl" || name == "control" || name == "cmdorctrl" || name == "commandorcontrol") {
      out.modifiers |= GDK_CONTROL_MASK;
    } else if (name == "shift") {
      out.modifiers |= GDK_SHIFT_MASK;
    } else if (name == "alt" || name == "option") {
      out.modifiers |= GDK_MOD1_MASK;
    } else if (name == "super" || name == "meta" || name == "cmd" || name == "command") {
      out.modifiers |= GDK_SUPER_MASK;
    } else {
      return invalid();
    }
    start = plus + 1;
  }
}

struct MenuViews::Impl {
  std::shared_ptr<CoreState> state;
  struct Bar {
    std::shared_ptr<MenuNode> menu;
    GtkWidget* box = nullptr;  // holds the bar above the web view; owned by the window
    GtkWidget* bar = nullptr;
    GtkAccelGroup* accel = nullptr;  // the window holds it
  };
  std::map<std::string, Bar, std::less<>> bars;  // by window label
  std::shared_ptr<MenuNode> app_menu;
  guint refresh = 0;

  // What an item's signal handler needs: the node (weakly: a page may close it while its
  // widget lives on in a pop-up) and the window the widget is shown in.
  struct ItemRef {
    Impl* impl;
    std::weak_ptr<MenuNode> node;
    std::string window;
  };

  GtkWidget* build(const std::shared_ptr<MenuNode>& node, const std::string& window,
                   GtkAccelGroup* accel);
  void fill(GtkMenuShell* shell, const MenuNode& menu, const std::string& window,
            GtkAccelGroup* accel) {
    for (const auto& child : menu.children)
      gtk_menu_shell_append(shell, build(child, window, accel));
  }
  void rebuild(const std::string& window, Bar& bar);
  void activate(const ItemRef& ref, GtkMenuItem* item);
  void perform(PredefinedAction action, const std::string& window);

  static gboolean on_refresh(gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    impl->refresh = 0;
    for (auto& [window, bar] : impl->bars) impl->rebuild(window, bar);
    return G_SOURCE_REMOVE;
  }
  // A pop-up is done with once it closes; the clicked item's "activate" comes after the
  // menu's "deactivate", so the menu is destroyed a moment later.
  static void on_popup_done(GtkMenuShell* menu) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer widget) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(widget));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(menu), g_object_unref);
  }
};

GtkWidget* MenuViews::Impl::build(const std::shared_ptr<MenuNode>& node, const std::string& window,
                                  GtkAccelGroup* accel) {
  if (node->type == MenuKind::predefined && node->action == PredefinedAction::separator) {
    return gtk_separator_menu_item_new();
  }
  GtkWidget* item = node->type == MenuKind::check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  if (node->type == MenuKind::check) {
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
  }
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  if (node->type == MenuKind::icon && node->icon) {
    const DecodedImage& image = node->icon->image;
    auto bytes = GBytesPtr::adopt(g_bytes_new(image.rgba.data(), image.rgba.size()));
    auto full = GPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4)));
    auto small =
        GPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(full.get(), 16, 16, GDK_INTERP_BILINEAR));
    gtk_box_pack_start(GTK_BOX(content), gtk_image_new_from_pixbuf(small.get()), FALSE, FALSE, 0);
  }
  GtkWidget* label = gtk_accel_label_new(display_text(node->text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  // A long text ends in "…": a menu bar is at least as wide as its items' shortest form, and the
  // window that holds it at least as wide as the bar.
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(label), display_text_width_chars);
  gtk_box_pack_start(GTK_BOX(content), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(item), content);
  gtk_widget_set_sensitive(item, node->enabled);

  if (node->accelerator) {
    const auto mods = static_cast<GdkModifierType>(node->accelerator->modifiers);
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), node->accelerator->key, mods);
    // Shown by the label above; bound only where a window listens for it (the menu bar).
    if (accel)
      gtk_widget_add_accelerator(item, "activate", accel, node->accelerator->key, mods,
                                 GTK_ACCEL_LOCKED);
  }
  if (node->type == MenuKind::submenu) {
    GtkWidget* submenu = gtk_menu_new();
    if (accel) gtk_menu_set_accel_group(GTK_MENU(submenu), accel);
    fill(GTK_MENU_SHELL(submenu), *node, window, accel);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
  } else {
    connect(item, "activate", [ref = ItemRef{this, node, window}](GtkMenuItem* activated) {
      ref.impl->activate(ref, activated);
    });
  }
  return item;
}

void MenuViews::Impl::rebuild(const std::string& window, Bar& bar) {
  if (bar.bar) gtk_widget_destroy(bar.bar);
  bar.bar = gtk_menu_bar_new();
  fill(GTK_MENU_SHELL(bar.bar), *bar.menu, window, bar.accel);
  gtk_box_pack_start(GTK_BOX(bar.box), bar.bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(bar.box), bar.bar, 0);
  gtk_widget_show_all(bar.bar);
}

void MenuViews::Impl::activate(const ItemRef& ref, GtkMenuItem* item) {
  auto node = ref.node.lock();
  if (!node) return;
  if (node->type == MenuKind::check) {
    node->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
    if (!refresh) refresh = g_idle_add(on_refresh, this);  // other bars show the new state
  }
  if (node->type == MenuKind::predefined) {
    perform(node->action, ref.window);
    return;
  }
  state->emit("menu-click", Json{{"id", node->id}}, std::string_view(node->owner));
}

void MenuViews::Impl::perform(PredefinedAction action, const std::string& window) {
  if (action == PredefinedAction::quit) {
    // Every window gets a close request, so the application's close handler decides.
    for (const auto& label : state->app.window_labels()) {
      if (auto* r = state->app.impl().on_main.window_record(label)) gtk_window_close(r->window);
    }
    return;
  }
  App::WindowRecord* r = state->app.impl().on_main.window_record(window);
  if (!r) return;
  // The editing items do what the same keys do in the page.
  static constexpr std::pair<PredefinedAction, const char*> editing[] = {
      {PredefinedAction::copy, WEBKIT_EDITING_COMMAND_COPY},
      {PredefinedAction::cut, WEBKIT_EDITING_COMMAND_CUT},
      {PredefinedAction::paste, WEBKIT_EDITING_COMMAND_PASTE},
      {PredefinedAction::select_all, WEBKIT_EDITING_COMMAND_SELECT_ALL},
      {PredefinedAction::undo, WEBKIT_EDITING_COMMAND_UNDO},
      {PredefinedAction::redo, WEBKIT_EDITING_COMMAND_REDO},
  };
  for (const auto& [edit, command] : editing) {
    if (edit == action) {
      webkit_web_view_execute_editing_command(r->webview, command);
      return;
    }
  }
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(r->window));
  switch (action) {
    case PredefinedAction::minimize:
      gtk_window_iconify(r->window);
      break;
    case PredefinedAction::maximize:
      if (gtk_window_is_maximized(r->window)) {
        gtk_window_unmaximize(r->window);
      } else {
        gtk_window_maximize(r->window);
      }
      break;
    case PredefinedAction::fullscreen:
      if (native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN)) {
        gtk_window_unfullscreen(r->window);
      } else {
        gtk_window_fullscreen(r->window);
      }
      break;
    case PredefinedAction::close_window:
      gtk_window_close(r->window);
      break;
    default:  // the separator does nothing; quit and the editing items are handled above
      break;
  }
}

MenuViews::MenuViews(std::shared_ptr<CoreState> state) : impl_(std::make_unique<Impl>()) {
  impl_->state = std::move(state);
}

MenuViews::~MenuViews() {
  if (impl_->refresh) g_source_remove(impl_->refresh);
}

std::expected<void, std::string> MenuViews::set_window_menu(const std::string& window,
                                                            std::shared_ptr<MenuNode> menu) {
  App::WindowRecord* record = impl_->state->app.impl().on_main.window_record(window);
  if (!record) return std::unexpected("window `" + window + "` not found");
  auto [it, fresh] = impl_->bars.try_emplace(window);
  Impl::Bar& bar = it->second;
  bar.menu = std::move(menu);
  if (fresh) {
    // The bar goes above the web view: both into a box that takes the web view's place.
    // Held while it is between containers, which would otherwise destroy it.
    auto view = GPtr<GtkWidget>::ref(GTK_WIDGET(record->webview));
    bar.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_remove(GTK_CONTAINER(record->window), view.get());
    gtk_box_pack_end(GTK_BOX(bar.box), view.get(), TRUE, TRUE, 0);
    view.reset();
    gtk_container_add(GTK_CONTAINER(record->window), bar.box);
    gtk_widget_show(bar.box);
    auto accel = GPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
    gtk_window_add_accel_group(record->window, accel.get());
    bar.accel = accel.get();
    // The bar's widgets go with the window.
    connect(record->window, "destroy",
            [impl = impl_.get(), window](GtkWidget*) { impl->bars.erase(window); });
  }
  impl_->rebuild(window, bar);
  return {};
}

void MenuViews::set_app_menu(const std::shared_ptr<MenuNode>& menu) {
  impl_->app_menu = menu;
  for (const auto& label : impl_->state->app.window_labels()) (void)set_window_menu(label, menu);
}

void MenuViews::window_created(const std::string& window) {
  if (impl_->app_menu) (void)set_window_menu(window, impl_->app_menu);
}

std::expected<void, std::string> MenuViews::popup(const std::string& window,
                                                  const std::shared_ptr<MenuNode>& menu,
                                                  std::optional<std::pair<double, double>> at) {
  App::WindowRecord* record = impl_->state->app.impl().on_main.window_record(window);
  if (!record) return std::unexpected("window `" + window + "` not found");
  GtkWidget* popup = gtk_menu_new();
  impl_->fill(GTK_MENU_SHELL(popup), *menu, window, nullptr);
  gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(record->webview), nullptr);
  connect(popup, "deactivate", [](GtkMenuShell* menu) { Impl::on_popup_done(menu); });
  gtk_widget_show_all(popup);
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(record->window));
  if (at && native) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(record->window));
    GdkRectangle point{static_cast<int>(at->first / scale), static_cast<int>(at->second / scale), 1,
                       1};
    gtk_menu_popup_at_rect(GTK_MENU(popup), native, &point, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
  }
  return {};
}

void MenuViews::changed() {
  if (!impl_->refresh) impl_->refresh = g_idle_add(Impl::on_refresh, impl_.get());
}

}  // namespace shell::core
