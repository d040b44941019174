#pragma once

// Native message and file dialogs of the dialog plug-in, for the plug-in's page commands and for
// the application's own use.
//
// Every dialog is shown by the main thread's event loop, with no parent window and not modal, so
// several may be open at once and the windows stay usable. The functions may be called from any
// thread and return at once; nothing ever waits for the user. Each callback runs once, on the main
// thread, after the user answered. A dialog still open when the application ends never answers.

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class App;

// The save dialog with only a preset file name: the dialog's default title, no filters, the
// dialog's own starting folder. The answer is a local path, a "file:" address (for a file the
// dialog could not name by a local path), or nothing when cancelled.
void choose_save_path(App& app, std::string default_name,
                      std::move_only_function<void(std::optional<std::string>)> answer);

struct MessageDialogOptions {
  enum class Kind { info, warning, error } kind = Kind::info;
  std::string title, message;
  enum class Buttons { ok, ok_cancel, yes_no, custom } buttons = Buttons::ok;
  // For custom: the OK button's label ("OK" when empty) and the Cancel button's (no Cancel button
  // when empty).
  std::string ok_label, cancel_label;

  friend bool operator==(const MessageDialogOptions&, const MessageDialogOptions&) = default;
};

// The answer is true for OK, Yes or the custom OK button; false for the others and for closing
// the dialog.
void show_message_dialog(App& app, MessageDialogOptions options,
                         std::move_only_function<void(bool)> answer);

// What the page asks for with `plugin:dialog|save` and `plugin:dialog|open`.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for any

  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};
struct FileDialogOptions {
  enum class Action { save, open, open_folder } action = Action::save;
  std::string default_name;  // save only
  std::string folder;        // the starting folder; empty: the dialog's own choice
  std::vector<FileFilter> filters;
  bool multiple = false;  // open only

  friend bool operator==(const FileDialogOptions&, const FileDialogOptions&) = default;
};

// Answers the chosen paths (one unless `multiple`), each a local path or, for a file without one,
// its address; nothing when cancelled.
void show_file_dialog(
    App& app, FileDialogOptions options,
    std::move_only_function<void(std::optional<std::vector<std::string>>)> answer);

// Reading the commands' argument objects; the error is the argument-error text of args.h. The
// keys are those that the page API (dialog.js) sends.
std::expected<MessageDialogOptions, std::string> read_message_options(const nlohmann::json& args);
std::expected<FileDialogOptions, std::string> read_save_options(const nlohmann::json& args);
std::expected<FileDialogOptions, std::string> read_open_options(const nlohmann::json& args);

}  // namespace shell
