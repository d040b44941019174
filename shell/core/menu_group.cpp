// The `menu` group: native menus that a page builds from items, submenus, check, icon and
// predefined items, shows as a window's menu bar or pops up, and changes while they show. Every
// menu and item is a resource of the page; the page names them by resource id, and by the id
// text it gave them (or that was made up for them), which comes back with every click.

#include <algorithm>

#include "base/display_text.h"
#include "core/menu.h"

namespace shell::core {
namespace {

// One row per menu kind, pairing it with the name the page writes in `kind` and gets back from
// describe.
struct KindName {
  MenuKind kind;
  std::string_view name;
};
constexpr KindName kind_names[] = {
    {MenuKind::menu, "menu"}, {MenuKind::submenu, "submenu"},
    {MenuKind::item, "item"}, {MenuKind::check, "check"},
    {MenuKind::icon, "icon"}, {MenuKind::predefined, "predefined"},
};

struct PredefinedName {
  PredefinedAction action;
  std::string_view name;
  std::string_view text;
};
// Each row gives the name a page writes in `item` and the text an item shows when the page gives
// none. The separator's text is empty, and both lookups below scan these rows in order.
constexpr PredefinedName predefined_names[] = {
    {PredefinedAction::separator, "separator", ""},
    {PredefinedAction::copy, "copy", "Copy"},
    {PredefinedAction::cut, "cut", "Cut"},
    {PredefinedAction::paste, "paste", "Paste"},
    {PredefinedAction::select_all, "select-all", "Select All"},
    {PredefinedAction::undo, "undo", "Undo"},
    {PredefinedAction::redo, "redo", "Redo"},
    {PredefinedAction::minimize, "minimize", "Minimize"},
    {PredefinedAction::maximize, "maximize", "Maximize"},
    {PredefinedAction::fullscreen, "fullscreen", "Toggle Full Screen"},
    {PredefinedAction::close_window, "close-window", "Close Window"},
    {PredefinedAction::quit, "quit", "Quit"},
};

// The answer of the two commands that only a macOS application menu could serve.
constexpr std::string_view macos_only = "this platform has no macOS application menu";

}  // namespace

namespace {

// Scans the rows in order and returns the first that match accepts, or null when none does. The
// four lookups below turn that null into nullopt or an empty text.
template <class Row, std::size_t N, class Match>
const Row* find_row(const Row (&table)[N], Match match) {
  for (const auto& row : table) {
    if (match(row)) return &row;
  }
  return nullptr;
}

}  // namespace

std::optional<MenuKind> menu_kind_from_name(std::string_view name) noexcept {
  auto* row = find_row(kind_names, [&](const KindName& k) { return k.name == name; });
  return row ? std::optional(row->kind) : std::nullopt;
}

std::string_view menu_kind_name(MenuKind kind) noexcept {
  auto* row = find_row(kind_names, [&](const KindName& k) { return k.kind == kind; });
  // An empty name only for a kind with no row, and every kind has one.
  return row ? row->name : "";
}

std::optional<PredefinedAction> predefined_from_name(std::string_view name) noexcept {
  auto* row = find_row(predefined_names, [&](const PredefinedName& p) { return p.name == name; });
  return row ? std::optional(row->action) : std::nullopt;
}

std::string_view predefined_text(PredefinedAction action) noexcept {
  auto* row =
      find_row(predefined_names, [&](const PredefinedName& p) { return p.action == action; });
  return row ? row->text : "";
}

// Depth-first over the children. items_argument refuses any child that contains the node it goes
// into, so the tree holds no cycle and the recursion ends.
bool MenuNode::contains(const MenuNode* node) const noexcept {
  if (node == this) return true;
  return std::ranges::any_of(children, [&](const auto& child) { return child->contains(node); });
}

namespace {

using NodePtr = std::shared_ptr<MenuNode>;

// Absent, null, or arguments that are not an object give nullopt, so the caller's default applies.
// A present value that is not a boolean is an error from call.boolean.
std::expected<std::optional<bool>, std::string> read_optional_bool(const Call& call,
                                                                   std::string_view key) {
  const Json& args = call.args();
  if (!args.is_object() || !args.contains(key) || args[key].is_null()) return std::nullopt;
  auto value = call.boolean(key);
  if (!value) return std::unexpected(value.error());
  return *value;
}

// An item's text as far as it can ever show, which is also what `text` gives back: the rest of a
// longer text is never copied out of the call's arguments, so a page cannot make the client hold
// megabytes per item. Absent or null gives none unless the text is required.
std::expected<std::optional<std::string>, std::string> read_item_text(const Call& call,
                                                                      bool required) {
  const Json& args = call.args();
  // With required set, as set_text does, an absent or null text goes on to call.value and the
  // string check instead of giving none.
  if (!required && (!args.is_object() || !args.contains("text") || args["text"].is_null()))
    return std::nullopt;
  auto value = call.value("text");
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string())
    return std::unexpected(call.args_error("text", type_error(**value, "a string")));
  return display_text((*value)->get_ref<const std::string&>());
}

// Answers the page's menu commands. Each handler resolves nodes by resource id in the calling
// page's table, checks their kind, changes the tree and then calls views_.changed() so the shown
// bars are made again.
class MenuGroup final : public Plugin {
 public:
  // state_ is declared before views_, so it copies the pointer before views_ takes it by move.
  explicit MenuGroup(std::shared_ptr<CoreState> state) : state_(state), views_(std::move(state)) {}

  static const CommandTable<MenuGroup>& table() {
    using G = MenuGroup;
    // Built once on first use and shared by every MenuGroup. handle dispatches through it and
    // commands lists its names.
    static const auto commands =
        CommandTable<G>()
            .sync("new", &G::make)
            .sync("create_default",
                  [](G& g, Call& c) { return g.describe(c, g.default_menu(c.webview_label())); })
            .sync("append", [](G& g, Call& c) { return g.place(c, Where::end); })
            .sync("prepend", [](G& g, Call& c) { return g.place(c, Where::start); })
            .sync("insert", [](G& g, Call& c) { return g.place(c, Where::at); })
            .sync("remove", &G::remove)
            .sync("remove_at", &G::remove_at)
            .sync("items", &G::items)
            .sync("get", &G::get)
            .sync("popup", &G::popup)
            .sync("set_as_window_menu", &G::set_as_window_menu)
            .sync("set_as_app_menu",
                  [](G& g, Call& c) -> Answer {
                    // Only a whole menu, not a submenu, may be the bar of every window.
                    auto menu = g.container(c, true);
                    if (!menu) return std::unexpected(menu.error());
                    g.views_.set_app_menu(*menu);
                    return nullptr;
                  })
            .sync("text",
                  [](G& g, Call& c) { return g.read(c, [](MenuNode& n) { return Json(n.text); }); })
            .sync("set_text", &G::set_text)
            .sync("is_enabled",
                  [](G& g, Call& c) {
                    return g.read(c, [](MenuNode& n) { return Json(n.enabled); });
                  })
            .sync("set_enabled",
                  [](G& g, Call& c) { return g.set_flag(c, "enabled", &MenuNode::enabled); })
            .sync("is_checked",
                  [](G& g, Call& c) {
                    return g.read(c, [](MenuNode& n) { return Json(n.checked); });
                  })
            .sync("set_checked",
                  [](G& g, Call& c) { return g.set_flag(c, "checked", &MenuNode::checked); })
            .sync("set_accelerator", &G::set_accelerator)
            .sync("set_icon", &G::set_icon)
            .sync("set_as_windows_menu_for_nsapp",
                  [](G&, Call&) -> Answer { return std::unexpected(std::string(macos_only)); })
            .sync("set_as_help_menu_for_nsapp",
                  [](G&, Call&) -> Answer { return std::unexpected(std::string(macos_only)); });
    return commands;
  }

  std::string_view name() const noexcept override { return "menu"; }
  bool handle(std::string_view command, Invoke& call) override {
    return table().dispatch(*this, command, call);
  }
  std::vector<std::string_view> commands() const override { return table().names(); }

  void window_created(Window& window) override { views_.window_created(window.label()); }

 private:
  enum class Where { start, end, at };

  // Each web view has its own table, so a rid names a node only within that page.
  ResourceTable& resources(const Call& call) { return state_->resources_of(call.webview_label()); }

  // What the page gets for a node: its resource id in the page's table (given one if it has
  // none yet, as for an item of the default menu), its id text and its kind.
  Json describe(const Call& call, const NodePtr& node) {
    ResourceTable& t = resources(call);
    // Found first, so describing a node twice gives the same rid rather than a second entry.
    auto rid = t.find(node.get());
    return {
        {"rid", rid ? *rid : t.add(node)}, {"id", node->id}, {"kind", menu_kind_name(node->type)}};
  }

  // Reads a u32 under key ("rid" unless told otherwise) and looks it up as a MenuNode in the
  // calling page's table.
  std::expected<NodePtr, std::string> node(const Call& call, std::string_view key = "rid") {
    auto rid = call.u32(key);
    if (!rid) return std::unexpected(rid.error());
    return resources(call).get_as<MenuNode>(*rid);
  }

  std::expected<NodePtr, std::string> container(const Call& call, bool whole_menu = false) {
    auto found = node(call);
    if (!found) return found;
    // With whole_menu only kind menu passes; otherwise a menu or submenu passes. An item's rid
    // gives "`id` holds no items".
    if (whole_menu ? (*found)->type != MenuKind::menu : !(*found)->holds_items()) {
      return std::unexpected(whole_menu ? "`" + (*found)->id + "` is not a menu"
                                        : "`" + (*found)->id + "` holds no items");
    }
    return found;
  }

  // Pre-increments, so the first made-up id is menu-item-1 and the second menu-item-2, across make
  // and default_menu alike.
  std::string next_id() { return "menu-item-" + std::to_string(++made_); }

  // Reads and checks every argument before the node joins the table, so an error leaves nothing
  // behind. On success the page gets describe's rid, id and kind.
  Answer make(Call& call) {
    auto kind_name = call.string("kind");
    if (!kind_name) return std::unexpected(kind_name.error());
    auto kind = menu_kind_from_name(*kind_name);
    if (!kind) {
      return std::unexpected(call.args_error(
          "kind", "unknown menu kind `" + *kind_name +
                      "`, expected one of menu, submenu, item, check, icon, predefined"));
    }
    auto made = std::make_shared<MenuNode>();
    made->type = *kind;
    made->owner = call.webview_label();
    auto id = call.optional_string("id");
    if (!id) return std::unexpected(id.error());
    // value_or evaluates next_id() even when the page gave an id, so the counter advances on every
    // make that gets this far.
    made->id = id->value_or(next_id());
    auto text = read_item_text(call, false);
    if (!text) return std::unexpected(text.error());
    if (*kind == MenuKind::predefined) {
      auto which = call.string("item");
      if (!which) return std::unexpected(which.error());
      auto action = predefined_from_name(*which);
      if (!action)
        return std::unexpected(call.args_error("item", "unknown predefined item `" + *which + "`"));
      made->action = *action;
      // A predefined item with no text shows its default: "select-all" gives "Select All", and a
      // separator gives an empty text.
      made->text = text->value_or(std::string(predefined_text(*action)));
    } else {
      made->text = text->value_or("");
    }
    auto enabled = read_optional_bool(call, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    made->enabled = enabled->value_or(true);
    auto checked = read_optional_bool(call, "checked");
    if (!checked) return std::unexpected(checked.error());
    // checked is stored for every kind, not only check items.
    made->checked = checked->value_or(false);
    auto accelerator = call.optional_string("accelerator");
    if (!accelerator) return std::unexpected(accelerator.error());
    if (*accelerator) {
      auto parsed = parse_accelerator(**accelerator);
      if (!parsed) return std::unexpected(call.args_error("accelerator", parsed.error()));
      made->accelerator = std::move(*parsed);
    }
    // The icon is looked up as an ImageResource of the same page; null or absent leaves the node
    // without one.
    if (call.args().contains("icon") && !call.args()["icon"].is_null()) {
      auto icon = call.u32("icon");
      if (!icon) return std::unexpected(icon.error());
      auto image = resources(call).get_as<ImageResource>(*icon);
      if (!image) return std::unexpected(image.error());
      made->icon = *image;
    }
    // A present `items`, even null, goes to items_argument and must be an array; only menus and
    // submenus take it.
    if (call.args().contains("items")) {
      if (!made->holds_items()) return std::unexpected("`" + made->id + "` holds no items");
      auto children = items_argument(call, *made);
      if (!children) return std::unexpected(children.error());
      made->children = std::move(*children);
    }
    resources(call).add(made);
    return describe(call, made);
  }

  // The items named by resource id, each fit to go into the menu.
  std::expected<std::vector<NodePtr>, std::string> items_argument(const Call& call,
                                                                  const MenuNode& into) {
    // All-or-nothing: the whole list is checked before anything is inserted, so one bad rid leaves
    // the menu unchanged. A rid listed twice is kept twice.
    auto value = call.value("items");
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_array())
      return std::unexpected(call.args_error("items", type_error(**value, "a sequence")));
    std::vector<NodePtr> out;
    for (const auto& rid : **value) {
      // Checked before get<ResourceId>, so a negative, fractional or larger-than-u32 number is
      // refused as not a u32.
      if (!rid.is_number_unsigned() || rid.get<std::uint64_t>() > UINT32_MAX) {
        return std::unexpected(call.args_error("items", type_error(rid, "u32")));
      }
      auto item = resources(call).get_as<MenuNode>(rid.get<ResourceId>());
      if (!item) return std::unexpected(item.error());
      // A whole menu only stands at the top, as a bar or a pop-up.
      if ((*item)->type == MenuKind::menu)
        return std::unexpected("a menu cannot be an item of another menu");
      // Refuses the target itself and any of its ancestors. Putting submenu A into its own child B
      // fails, because A contains B.
      if ((*item)->contains(&into)) return std::unexpected("`" + into.id + "` cannot hold itself");
      out.push_back(*item);
    }
    return out;
  }

  Answer place(Call& call, Where where) {
    auto menu = container(call);
    if (!menu) return std::unexpected(menu.error());
    auto children = items_argument(call, **menu);
    if (!children) return std::unexpected(children.error());
    auto& list = (*menu)->children;
    // start gives 0 and end gives the current size. at takes position, which may equal the size to
    // append: with 3 items, 3 appends and 4 is out of range.
    std::size_t at = where == Where::start ? 0 : list.size();
    if (where == Where::at) {
      auto position = call.u32("position");
      if (!position) return std::unexpected(position.error());
      if (*position > list.size()) return std::unexpected(out_of_range(*position, list.size()));
      at = *position;
    }
    list.insert(list.begin() + static_cast<long>(at), children->begin(), children->end());
    // Only schedules the rebuild on idle, so several changes in one event make the bars once.
    views_.changed();
    return nullptr;
  }

  static std::string out_of_range(std::uint32_t position, std::size_t size) {
    return "position " + std::to_string(position) + " is out of range for a menu of " +
           std::to_string(size) + " items";
  }

  // Looks only among the menu's direct children, by node identity, and takes out the first
  // occurrence when a node is listed twice.
  Answer remove(Call& call) {
    auto menu = container(call);
    if (!menu) return std::unexpected(menu.error());
    auto item = node(call, "item");
    if (!item) return std::unexpected(item.error());
    auto& list = (*menu)->children;
    auto it = std::ranges::find(list, *item);
    if (it == list.end())
      return std::unexpected("`" + (*item)->id + "` is not in `" + (*menu)->id + "`");
    list.erase(it);
    views_.changed();
    return nullptr;
  }

  Answer remove_at(Call& call) {
    auto menu = container(call);
    if (!menu) return std::unexpected(menu.error());
    auto position = call.u32("position");
    if (!position) return std::unexpected(position.error());
    auto& list = (*menu)->children;
    // position must be below the size, unlike insert's position.
    if (*position >= list.size()) return std::unexpected(out_of_range(*position, list.size()));
    // Held in a copy so the node outlives the erase and can still be described to the page.
    NodePtr removed = list[*position];
    list.erase(list.begin() + *position);
    views_.changed();
    return describe(call, removed);
  }

  // Lists direct children only, in order; describing them gives each a rid in this page's table.
  Answer items(Call& call) {
    auto menu = container(call);
    if (!menu) return std::unexpected(menu.error());
    Json list = Json::array();
    for (const auto& child : (*menu)->children) list.push_back(describe(call, child));
    return list;
  }

  // Depth-first and preorder: a child is matched before its own items, and the first match wins.
  // The menu's own id is never compared.
  static NodePtr find_by_id(const MenuNode& menu, std::string_view id) {
    for (const auto& child : menu.children) {
      if (child->id == id) return child;
      if (auto deeper = find_by_id(*child, id)) return deeper;
    }
    return nullptr;
  }

  Answer get(Call& call) {
    auto menu = container(call);
    if (!menu) return std::unexpected(menu.error());
    auto id = call.string("id");
    if (!id) return std::unexpected(id.error());
    NodePtr found = find_by_id(**menu, *id);
    if (!found) return std::unexpected("no item with id `" + *id + "` in `" + (*menu)->id + "`");
    return describe(call, found);
  }

  Answer popup(Call& call) {
    auto menu = container(call);
    // A submenu may pop up as well as a whole menu. The window defaults to the caller's, and at,
    // when present and not null, must hold numbers x and y.
    if (!menu) return std::unexpected(menu.error());
    auto window = call.optional_string("window");
    if (!window) return std::unexpected(window.error());
    std::optional<std::pair<double, double>> at;
    if (call.args().contains("at") && !call.args()["at"].is_null()) {
      const Json& point = call.args()["at"];
      auto x = read_number_argument(point, call.name(), "x");
      if (!x) return std::unexpected(x.error());
      auto y = read_number_argument(point, call.name(), "y");
      if (!y) return std::unexpected(y.error());
      at.emplace(*x, *y);
    }
    auto shown = views_.popup(window->value_or(call.window_label()), *menu, at);
    if (!shown) return std::unexpected(shown.error());
    return nullptr;
  }

  Answer set_as_window_menu(Call& call) {
    // Unlike popup, this takes only a whole menu as a window's bar.
    auto menu = container(call, true);
    if (!menu) return std::unexpected(menu.error());
    auto window = call.optional_string("window");
    if (!window) return std::unexpected(window.error());
    auto set = views_.set_window_menu(window->value_or(call.window_label()), *menu);
    if (!set) return std::unexpected(set.error());
    return nullptr;
  }

  // A getter of a node that is not a whole menu (and, for is_checked, a check item).
  Answer read(Call& call, Json (*get)(MenuNode&)) {
    auto found = item_for(call);
    if (!found) return std::unexpected(found.error());
    return get(**found);
  }

  std::expected<NodePtr, std::string> item_for(const Call& call) {
    // The command's name picks the error wording and the check-only rule.
    std::string_view command = call.name();
    auto found = node(call);
    if (!found) return found;
    if ((*found)->type == MenuKind::menu) {
      // The property is the part after the first '_'. set_text gives text and is_enabled gives
      // enabled; text, with no '_', gives npos + 1 = 0 and so the whole name.
      return std::unexpected("`" + (*found)->id + "` is a menu, which has no " +
                             std::string(command.substr(command.find('_') + 1)));
    }
    // Other kinds may read and write enabled and text, but checked is kept to check items.
    bool check_only = command == "is_checked" || command == "set_checked";
    if (check_only && (*found)->type != MenuKind::check) {
      return std::unexpected("`" + (*found)->id + "` is not a check item");
    }
    return found;
  }

  Answer set_text(Call& call) {
    auto found = item_for(call);
    if (!found) return std::unexpected(found.error());
    // Required here, so unlike make, a missing text is an error; it is clipped as in make.
    auto text = read_item_text(call, true);
    if (!text) return std::unexpected(text.error());
    (*found)->text = std::move(**text);
    views_.changed();
    return nullptr;
  }

  // key is both the argument read and, through flag, the member written: "enabled" sets
  // MenuNode::enabled.
  Answer set_flag(Call& call, std::string_view key, bool MenuNode::*flag) {
    auto found = item_for(call);
    if (!found) return std::unexpected(found.error());
    auto value = call.boolean(key);
    if (!value) return std::unexpected(value.error());
    (**found).*flag = *value;
    views_.changed();
    return nullptr;
  }

  Answer set_accelerator(Call& call) {
    auto found = item_for(call);
    if (!found) return std::unexpected(found.error());
    // Whole menus are already refused by item_for; submenus are refused here.
    if ((*found)->type == MenuKind::submenu)
      return std::unexpected("`" + (*found)->id + "` is a submenu, which takes no accelerator");
    auto text = call.optional_string("accelerator");
    if (!text) return std::unexpected(text.error());
    // No accelerator string clears it.
    if (!*text) {
      (*found)->accelerator.reset();
    } else {
      auto parsed = parse_accelerator(**text);
      if (!parsed) return std::unexpected(call.args_error("accelerator", parsed.error()));
      (*found)->accelerator = std::move(*parsed);
    }
    views_.changed();
    return nullptr;
  }

  Answer set_icon(Call& call) {
    // Uses node rather than item_for, since only the icon kind passes the check below.
    auto found = node(call);
    if (!found) return std::unexpected(found.error());
    if ((*found)->type != MenuKind::icon)
      return std::unexpected("`" + (*found)->id + "` is not an icon item");
    // An absent or null icon clears it; otherwise the rid must name an image of the same page.
    if (!call.args().contains("icon") || call.args()["icon"].is_null()) {
      (*found)->icon.reset();
    } else {
      auto rid = call.u32("icon");
      if (!rid) return std::unexpected(rid.error());
      auto image = resources(call).get_as<ImageResource>(*rid);
      if (!image) return std::unexpected(image.error());
      (*found)->icon = *image;
    }
    views_.changed();
    return nullptr;
  }

  // Builds a fresh tree on every call, with new ids from next_id and the caller's web view as
  // owner, so two calls share no nodes. Nothing is added to the table here: describe registers the
  // root, and the items get rids when the page lists or finds them.
  NodePtr default_menu(const std::string& owner) {
    // This local node hides the member node() inside default_menu.
    auto node = [&](MenuKind type, std::string text, std::vector<NodePtr> children = {}) {
      auto made = std::make_shared<MenuNode>();
      made->type = type;
      made->id = next_id();
      made->text = std::move(text);
      made->owner = owner;
      made->children = std::move(children);
      return made;
    };
    auto predefined = [&](PredefinedAction action) {
      auto made = node(MenuKind::predefined, std::string(predefined_text(action)));
      made->action = action;
      return made;
    };
    using P = PredefinedAction;
    // Each separator is its own node, and the Edit submenu holds two.
    return node(
        MenuKind::menu, "",
        {
            node(MenuKind::submenu, "File", {predefined(P::close_window), predefined(P::quit)}),
            node(MenuKind::submenu, "Edit",
                 {predefined(P::undo), predefined(P::redo), predefined(P::separator),
                  predefined(P::cut), predefined(P::copy), predefined(P::paste),
                  predefined(P::separator), predefined(P::select_all)}),
            node(MenuKind::submenu, "View", {predefined(P::fullscreen)}),
            node(MenuKind::submenu, "Window", {predefined(P::minimize), predefined(P::maximize)}),
        });
  }

  std::shared_ptr<CoreState> state_;
  MenuViews views_;
  // Counts made-up ids for this group; an id a page gives may still equal one.
  std::uint64_t made_ = 0;
};

}  // namespace

// Keeps MenuGroup inside this file; the shared state goes to the group and to its views.
std::unique_ptr<Plugin> make_menu_group(std::shared_ptr<CoreState> state) {
  return std::make_unique<MenuGroup>(std::move(state));
}

}  // namespace shell::core
