// Reading the dialog commands' argument objects. The keys and their meaning are documented with
// the page API in js/dialog.js, which is what sends them.

#include <optional>
#include <utility>

#include "base/display_text.h"
#include "shell/args.h"
#include "shell/dialog.h"

namespace shell {
namespace {

using nlohmann::json;

// Reads a command's keys in order and keeps the first argument error; once there is one, every
// further read gives its default, and the options are thrown away.
class ArgReader {
 public:
  ArgReader(const json& args, std::string_view command) : args_(args), command_(command) {}

  // Absent or null: empty.
  std::string text(std::string_view key) {
    if (error_) return {};
    auto value = read_optional_string_argument(args_, command_, key);
    if (!value) return fail(value.error()), std::string();
    return value->value_or(std::string());
  }

  // A text that the dialog shows, kept only as far as it can show: the rest of a longer one is
  // never copied. Absent or null: empty, unless it is required.
  std::string shown_text(std::string_view key, bool required = false) {
    if (error_) return {};
    const json* value = present(key);
    if (required && !value) {
      auto found = read_argument(args_, command_, key);
      if (!found) return fail(found.error()), std::string();
      value = *found;
    }
    if (!value) return {};
    if (!value->is_string()) return fail(key, type_error(*value, "a string")), std::string();
    return display_text(value->get_ref<const std::string&>());
  }

  // Absent or null: false.
  bool flag(std::string_view key) {
    const json* value = present(key);
    if (!value) return false;
    if (!value->is_boolean()) return fail(key, type_error(*value, "a boolean")), false;
    return value->get<bool>();
  }

  // A text that must be one of the choices' names; absent or null gives the fallback.
  template <class T, std::size_t N>
  T choice(std::string_view key, T fallback, const std::pair<std::string_view, T> (&choices)[N]) {
    const json* value = present(key);
    if (!value) return fallback;
    if (!value->is_string()) return fail(key, type_error(*value, "a string")), fallback;
    std::string names;
    for (const auto& [name, result] : choices) {
      if (value->get_ref<const std::string&>() == name) return result;
      names += (names.empty() ? "`" : ", `") + std::string(name) + "`";
    }
    fail(key, "`" + value->get<std::string>() + "` is not one of " + names);
    return fallback;
  }

  // A list of { name: text, extensions: [text, ...] }; absent or null: none.
  std::vector<FileFilter> filters(std::string_view key) {
    std::vector<FileFilter> filters;
    const json* list = present(key);
    if (!list) return filters;
    if (!list->is_array()) return fail(key, type_error(*list, "a sequence")), filters;
    for (const json& entry : *list) {
      auto name = entry.is_object() ? entry.find("name") : entry.end();
      auto extensions = entry.is_object() ? entry.find("extensions") : entry.end();
      if (name == entry.end() || !name->is_string() || extensions == entry.end() ||
          !extensions->is_array()) {
        fail(key, type_error(entry, "a filter with a `name` and a list of `extensions`"));
        return filters;
      }
      FileFilter& filter =
          filters.emplace_back(FileFilter{display_text(name->get_ref<const std::string&>()), {}});
      for (const json& extension : *extensions) {
        if (!extension.is_string()) return fail(key, type_error(extension, "a string")), filters;
        filter.extensions.push_back(extension.get<std::string>());
      }
    }
    return filters;
  }

  template <class T>
  std::expected<T, std::string> result(T value) {
    if (error_) return std::unexpected(std::move(*error_));
    return value;
  }

 private:
  const json* present(std::string_view key) const {
    if (error_ || !args_.is_object()) return nullptr;
    auto it = args_.find(key);
    return it == args_.end() || it->is_null() ? nullptr : &*it;
  }
  void fail(std::string text) { error_ = std::move(text); }
  void fail(std::string_view key, std::string_view reason) {
    error_ = args_error(command_, key, reason);
  }

  const json& args_;
  std::string_view command_;
  std::optional<std::string> error_;
};

}  // namespace

std::expected<MessageDialogOptions, std::string> read_message_options(const json& args) {
  using Kind = MessageDialogOptions::Kind;
  using Buttons = MessageDialogOptions::Buttons;
  static constexpr std::pair<std::string_view, Kind> kinds[] = {
      {"info", Kind::info}, {"warning", Kind::warning}, {"error", Kind::error}};
  static constexpr std::pair<std::string_view, Buttons> button_sets[] = {
      {"ok", Buttons::ok}, {"okCancel", Buttons::ok_cancel}, {"yesNo", Buttons::yes_no}};

  ArgReader read(args, "message");
  MessageDialogOptions options;
  options.message = read.shown_text("message", true);
  options.title = read.shown_text("title");
  options.kind = read.choice("kind", Kind::info, kinds);
  options.buttons = read.choice("buttons", Buttons::ok, button_sets);
  options.ok_label = read.shown_text("okLabel");
  options.cancel_label = read.shown_text("cancelLabel");
  // Labels of the page's own make the buttons custom, whatever `buttons` named.
  if (!options.ok_label.empty() || !options.cancel_label.empty()) {
    options.buttons = Buttons::custom;
  }
  return read.result(std::move(options));
}

std::expected<FileDialogOptions, std::string> read_save_options(const json& args) {
  ArgReader read(args, "save");
  FileDialogOptions options;
  options.action = FileDialogOptions::Action::save;
  options.default_name = read.text("defaultName");
  options.folder = read.text("folder");
  options.filters = read.filters("filters");
  return read.result(std::move(options));
}

std::expected<FileDialogOptions, std::string> read_open_options(const json& args) {
  ArgReader read(args, "open");
  FileDialogOptions options;
  options.folder = read.text("folder");
  options.filters = read.filters("filters");
  options.multiple = read.flag("multiple");
  options.action = read.flag("directory") ? FileDialogOptions::Action::open_folder
                                          : FileDialogOptions::Action::open;
  return read.result(std::move(options));
}

}  // namespace shell
