// Native message and file dialogs. Each is shown from the event loop and answers through its
// "response" signal, so the main thread never waits for the user.

#include "shell/dialog.h"

#include <gtk/gtk.h>

#include <memory>

#include "base/display_text.h"
#include "app/gobject.h"
#include "shell/main_thread.h"

namespace shell {
namespace {

// The answer travels with the dialog in its "response" handler and is dropped with the handler
// when the dialog goes away.
template <class Callback>
struct PendingAnswer {
  using Answer = Callback;
  Answer answer;

  // Hands the answer over once: a second response finds it empty.
  template <class... Args>
  void give(Args&&... args) {
    if (!answer) return;
    auto once = std::move(answer);
    answer = nullptr;
    once(std::forward<Args>(args)...);
  }
};

GtkMessageType message_type(MessageDialogOptions::Kind kind) {
  switch (kind) {
    case MessageDialogOptions::Kind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageDialogOptions::Kind::error:
      return GTK_MESSAGE_ERROR;
    case MessageDialogOptions::Kind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

GtkButtonsType button_set(MessageDialogOptions::Buttons buttons) {
  switch (buttons) {
    case MessageDialogOptions::Buttons::ok_cancel:
      return GTK_BUTTONS_OK_CANCEL;
    case MessageDialogOptions::Buttons::yes_no:
      return GTK_BUTTONS_YES_NO;
    case MessageDialogOptions::Buttons::custom:
      return GTK_BUTTONS_NONE;
    case MessageDialogOptions::Buttons::ok:
      break;
  }
  return GTK_BUTTONS_OK;
}

// A page's label is shown as written: a plain label reads no "_" as a mnemonic. A long one ends in
// "…", so the row of buttons stays narrow.
void add_labelled_button(GtkDialog* dialog, const std::string& label, GtkResponseType response) {
  GtkWidget* button = gtk_button_new_with_label(display_text(label).c_str());
  GtkLabel* text = GTK_LABEL(gtk_bin_get_child(GTK_BIN(button)));
  gtk_label_set_ellipsize(text, PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(text, display_text_width_chars);
  gtk_widget_set_can_default(button, TRUE);
  gtk_widget_show(button);
  gtk_dialog_add_action_widget(dialog, button, response);
}

// As many lines of a message as fit a small screen with room to spare.
constexpr int message_lines = 24;

using MessageAnswer = PendingAnswer<std::move_only_function<void(bool)>>;

void present_message_dialog(const MessageDialogOptions& options,
                            std::move_only_function<void(bool)> answer) {
  // No parent and no flags: the dialog is not modal, so the application's windows stay usable.
  GtkWidget* widget =
      gtk_message_dialog_new(nullptr, GtkDialogFlags(0), message_type(options.kind),
                             button_set(options.buttons), "%s",
                             display_text(options.message).c_str());
  GtkDialog* dialog = GTK_DIALOG(widget);
  // The dialog wraps its message between words; a word longer than a line is broken too, else
  // the dialog would be as wide as that word. Past a screenful of lines the message ends in "…",
  // so the buttons below it stay on the screen.
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
  gtk_container_foreach(
      GTK_CONTAINER(area),
      [](GtkWidget* child, gpointer) {
        if (!GTK_IS_LABEL(child)) return;
        GtkLabel* label = GTK_LABEL(child);
        gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
        gtk_label_set_max_width_chars(label, display_text_width_chars);
        gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
        gtk_label_set_lines(label, message_lines);
      },
      nullptr);
  if (options.buttons == MessageDialogOptions::Buttons::custom) {
    if (!options.cancel_label.empty()) {
      add_labelled_button(dialog, options.cancel_label, GTK_RESPONSE_CANCEL);
    }
    add_labelled_button(dialog, options.ok_label.empty() ? "OK" : options.ok_label,
                        GTK_RESPONSE_OK);
  }
  gtk_window_set_title(GTK_WINDOW(widget), display_text(options.title).c_str());
  connect(widget, "response",
          [pending = MessageAnswer{std::move(answer)}](GtkDialog* shown, gint response) mutable {
            pending.give(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
            gtk_widget_destroy(GTK_WIDGET(shown));
          });
  gtk_window_present(GTK_WINDOW(widget));
}

using FileAnswer =
    PendingAnswer<std::move_only_function<void(std::optional<std::vector<std::string>>)>>;

// A local path where the file has one, else its address.
std::string path_or_uri(GFile* file) {
  GCharPtr path(g_file_get_path(file));
  if (path) return path.get();
  GCharPtr uri(g_file_get_uri(file));
  return uri.get();
}

std::vector<std::string> chosen_files(GtkFileChooser* chooser) {
  std::vector<std::string> chosen;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item; item = item->next) {
    chosen.push_back(path_or_uri(G_FILE(item->data)));
  }
  // The chooser hands over the list and a reference to each file in it.
  g_slist_free_full(files, g_object_unref);  // NOLINT(cppcoreguidelines-no-malloc)
  return chosen;
}

GtkFileChooserAction chooser_action(FileDialogOptions::Action action) {
  switch (action) {
    case FileDialogOptions::Action::open:
      return GTK_FILE_CHOOSER_ACTION_OPEN;
    case FileDialogOptions::Action::open_folder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case FileDialogOptions::Action::save:
      break;
  }
  return GTK_FILE_CHOOSER_ACTION_SAVE;
}

void add_filter(GtkFileChooser* chooser, const FileFilter& wanted) {
  GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser sinks it
  gtk_file_filter_set_name(filter, display_text(wanted.name).c_str());
  for (const std::string& extension : wanted.extensions) {
    std::string pattern = extension == "*" ? "*" : "*." + extension;
    gtk_file_filter_add_pattern(filter, pattern.c_str());
  }
  gtk_file_chooser_add_filter(chooser, filter);
}

void present_file_dialog(const FileDialogOptions& options, FileAnswer::Answer answer) {
  // Null title and button labels give the dialog's own; no parent window.
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      nullptr, nullptr, chooser_action(options.action), nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  if (options.action == FileDialogOptions::Action::save) {
    if (!options.default_name.empty()) {
      gtk_file_chooser_set_current_name(chooser, display_text(options.default_name).c_str());
    }
    // Choosing a file that exists replaces it: the person says so first.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  }
  if (!options.folder.empty()) gtk_file_chooser_set_current_folder(chooser, options.folder.c_str());
  for (const FileFilter& filter : options.filters) add_filter(chooser, filter);
  gtk_file_chooser_set_select_multiple(
      chooser, options.multiple && options.action != FileDialogOptions::Action::save);
  // The new reference keeps the dialog open until its response, which lets it go (the emission
  // holds one of its own).
  connect(
      native, "response",
      [pending = FileAnswer{std::move(answer)}, open = GPtr<GtkFileChooserNative>::adopt(native)](
          GtkNativeDialog* shown, gint response) mutable {
        std::optional<std::vector<std::string>> chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
          chosen = chosen_files(GTK_FILE_CHOOSER(shown));
          if (chosen->empty()) chosen.reset();
        }
        pending.give(std::move(chosen));
        open.reset();
      });
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

void show_message_dialog(App&, MessageDialogOptions options,
                         std::move_only_function<void(bool)> answer) {
  // Always through the queue, also on the main thread: the caller (a close handler, a page's
  // command) returns before the dialog exists.
  post_to_main([options = std::move(options), answer = std::move(answer)]() mutable {
    present_message_dialog(options, std::move(answer));
  });
}

void show_file_dialog(App&, FileDialogOptions options, FileAnswer::Answer answer) {
  post_to_main([options = std::move(options), answer = std::move(answer)]() mutable {
    present_file_dialog(options, std::move(answer));
  });
}

void choose_save_path(App& app, std::string default_name,
                      std::move_only_function<void(std::optional<std::string>)> answer) {
  FileDialogOptions options;
  options.default_name = std::move(default_name);
  show_file_dialog(
      app, std::move(options),
      [answer = std::move(answer)](std::optional<std::vector<std::string>> chosen) mutable {
        if (chosen) {
          answer(std::move(chosen->front()));
        } else {
          answer(std::nullopt);
        }
      });
}

}  // namespace shell
