// Reading the dialog commands' arguments into dialog options.

#include <gtest/gtest.h>

#include "base/display_text.h"
#include "shell/dialog.h"

namespace {

using nlohmann::json;
using shell::FileDialogOptions;
using shell::MessageDialogOptions;
using Kind = MessageDialogOptions::Kind;
using Buttons = MessageDialogOptions::Buttons;

// Builds the expected options field by field; the ok and cancel labels default to empty, as they
// are with the named button sets.
MessageDialogOptions message(Kind kind, std::string title, std::string text, Buttons buttons,
                             std::string ok = "", std::string cancel = "") {
  return {kind, std::move(title), std::move(text), buttons, std::move(ok), std::move(cancel)};
}

// Absent or null title and kind fall back to an empty title and info, and absent buttons fall back
// to ok. Any okLabel or cancelLabel switches buttons to custom and overrides a named set, and a
// label that is not given stays empty.
TEST(MessageOptions, ReadFromTheArgumentsThePageApiSends) {
  struct Case {
    const char* args;
    MessageDialogOptions expected;
  } cases[] = {
      {R"({"message": "Hi"})", message(Kind::info, "", "Hi", Buttons::ok)},
      // What alert sends; null counts as absent.
      {R"({"message": "", "title": null, "kind": null})", message(Kind::info, "", "", Buttons::ok)},
      {R"({"message": "Sure?", "title": "Ask", "kind": "warning", "buttons": "yesNo"})",
       message(Kind::warning, "Ask", "Sure?", Buttons::yes_no)},
      {R"({"message": "m", "kind": "error", "buttons": "okCancel"})",
       message(Kind::error, "", "m", Buttons::ok_cancel)},
      // Labels of the page's own win over the named set.
      {R"({"message": "Quit?", "buttons": "okCancel", "okLabel": "Quit", "cancelLabel": "Stay"})",
       message(Kind::info, "", "Quit?", Buttons::custom, "Quit", "Stay")},
      {R"({"message": "m", "okLabel": "Got it"})",
       message(Kind::info, "", "m", Buttons::custom, "Got it", "")},
      {R"({"message": "m", "cancelLabel": "Never"})",
       message(Kind::info, "", "m", Buttons::custom, "", "Never")},
  };
  // Every case must parse; on failure the reader's message is printed to show why.
  for (const auto& c : cases) {
    auto options = shell::read_message_options(json::parse(c.args));
    ASSERT_TRUE(options) << c.args << ": " << options.error();
    EXPECT_EQ(*options, c.expected) << c.args;
  }
}

// Arguments are checked in a fixed order, message first. In the title case kind is also invalid,
// yet the title error is reported. Each error names the argument and the command `message`, and a
// non-object such as [] reads as if message were missing.
TEST(MessageOptions, FirstBadArgumentDecides) {
  struct Case {
    const char* args;
    const char* error;
  } cases[] = {
      {R"({})",
       "invalid args `message` for command `message`: command message missing required key "
       "message"},
      {R"([])",
       "invalid args `message` for command `message`: command message missing required key "
       "message"},
      {R"({"message": null})",
       "invalid args `message` for command `message`: invalid type: null, expected a string"},
      {R"({"message": 3})",
       "invalid args `message` for command `message`: invalid type: integer `3`, expected a "
       "string"},
      {R"({"message": "m", "title": false, "kind": "loud"})",
       "invalid args `title` for command `message`: invalid type: boolean `false`, expected a "
       "string"},
      {R"({"message": "m", "kind": "Info"})",
       "invalid args `kind` for command `message`: `Info` is not one of `info`, `warning`, "
       "`error`"},
      {R"({"message": "m", "buttons": "yes_no"})",
       "invalid args `buttons` for command `message`: `yes_no` is not one of `ok`, `okCancel`, "
       "`yesNo`"},
      {R"({"message": "m", "buttons": ["ok"]})",
       "invalid args `buttons` for command `message`: invalid type: sequence, expected a string"},
      {R"({"message": "m", "okLabel": 1})",
       "invalid args `okLabel` for command `message`: invalid type: integer `1`, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    auto options = shell::read_message_options(json::parse(c.args));
    ASSERT_FALSE(options) << c.args;
    EXPECT_EQ(options.error(), c.error) << c.args;
  }
}

// The page's texts are kept only as far as the dialog can show them.
TEST(MessageOptions, LongTextsAreCutToWhatCanShow) {
  // The text is far longer than display_text_limit, so every text is cut. Giving both labels also
  // makes the buttons custom.
  const std::string huge(1 << 20, 'W');
  auto options = shell::read_message_options(
      json{{"message", huge}, {"title", huge}, {"okLabel", huge}, {"cancelLabel", huge}});
  ASSERT_TRUE(options) << options.error();
  const std::string kept(shell::display_text_limit, 'W');
  EXPECT_EQ(*options, message(Kind::info, kept, kept, Buttons::custom, kept, kept));
}

TEST(FileDialogOptions, ALongFilterNameIsCutToWhatCanShow) {
  // The filter name passes through the same cut as the message texts.
  auto options = shell::read_open_options(json{
      {"filters", json::array({{{"name", std::string(5000, 'x')}, {"extensions", {"txt"}}}})}});
  ASSERT_TRUE(options) << options.error();
  ASSERT_EQ(options->filters.size(), 1u);
  EXPECT_EQ(options->filters[0].name, std::string(shell::display_text_limit, 'x'));
}

TEST(FileDialogOptions, SaveAndOpenArguments) {
  // The save reader drops multiple: the expected save options have it false although the arguments
  // say true.
  auto save = shell::read_save_options(json::parse(
      R"({"defaultName": "report.csv", "folder": "/tmp",
          "filters": [{"name": "Tables", "extensions": ["csv", "tsv"]}, {"name": "All", "extensions": ["*"]}],
          "multiple": true})"));
  ASSERT_TRUE(save) << save.error();
  // Fields in order: action, default name, folder, filters as name and extensions, and multiple.
  FileDialogOptions expected_save{FileDialogOptions::Action::save,
                                  "report.csv",
                                  "/tmp",
                                  {{"Tables", {"csv", "tsv"}}, {"All", {"*"}}},
                                  false};
  EXPECT_EQ(*save, expected_save);

  auto empty = shell::read_open_options(json::object());
  ASSERT_TRUE(empty);
  // With no arguments the open reader gives default options with only the open action set.
  EXPECT_EQ(*empty, FileDialogOptions{FileDialogOptions::Action::open});

  // directory set to true turns the open action into open_folder, and multiple is kept for open.
  auto folders = shell::read_open_options(json::parse(R"({"directory": true, "multiple": true})"));
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->action, FileDialogOptions::Action::open_folder);
  EXPECT_TRUE(folders->multiple);
}

// Each error names the command as save or open according to the reader. Filters are checked entry
// by entry and then extension by extension, so the integer 1 is reported after png passes.
TEST(FileDialogOptions, MalformedArgumentsAreRefused) {
  struct Case {
    bool save;
    const char* args;
    const char* error;
  } cases[] = {
      {true, R"({"defaultName": 7})",
       "invalid args `defaultName` for command `save`: invalid type: integer `7`, expected a "
       "string"},
      {true, R"({"filters": {"name": "x"}})",
       "invalid args `filters` for command `save`: invalid type: map, expected a sequence"},
      {false, R"({"filters": [{"name": "x"}]})",
       "invalid args `filters` for command `open`: invalid type: map, expected a filter with a "
       "`name` and a list of `extensions`"},
      {false, R"({"filters": [{"name": "x", "extensions": ["png", 1]}]})",
       "invalid args `filters` for command `open`: invalid type: integer `1`, expected a string"},
      {false, R"({"multiple": "yes"})",
       "invalid args `multiple` for command `open`: invalid type: string \"yes\", expected a "
       "boolean"},
  };
  for (const auto& c : cases) {
    // The same parsed arguments go to whichever reader the case names.
    auto json_args = json::parse(c.args);
    auto options =
        c.save ? shell::read_save_options(json_args) : shell::read_open_options(json_args);
    ASSERT_FALSE(options) << c.args;
    EXPECT_EQ(options.error(), c.error) << c.args;
  }
}

}  // namespace
