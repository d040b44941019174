// The file-system plug-in refuses every path: nothing is inside its scope in this application.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string_view>

#include "shell/invoke.h"
#include "shell/plugins.h"

namespace {

using shell::Json;

// What the responder received: ok tells a resolve from a reject, and value holds the result or the
// error.
struct Answer {
  bool ok = false;
  Json value;
};

// Hands the call to a fresh plug-in; nothing when the plug-in does not know the command.
std::optional<Answer> call_fs(const std::string& command, Json args) {
  // A fresh plug-in for every call, so no state carries over between calls.
  auto plugin = shell::make_fs_plugin();
  std::optional<Answer> answer;
  shell::Invoke call;
  call.command = "plugin:fs|" + command;
  call.args = std::move(args);
  call.responder = shell::Responder([&](bool ok, Json value) {
    answer = Answer{ok, std::move(value)};
  });
  // handle returns false for a name the plug-in does not export, and the answer then stays empty.
  // When handle takes the call, the responder must already be answered, which the next line
  // checks.
  if (!plugin->handle(command, call)) return std::nullopt;
  EXPECT_TRUE(call.responder.answered());
  return answer;
}

// Every command the plug-in exports refuses the path it is given, save the two that work on an
// open resource.
TEST(FsPlugin, EveryPathCommandRefusesThePathAsGiven) {
  // These two take an open resource id rather than a path, so they are tested separately below.
  const std::set<std::string_view> on_resources = {"write", "read_text_file_lines_next"};
  const char* paths[] = {"/etc/passwd", "file:///home/u/a%20b.txt", "relative/../x", ""};
  const auto commands = shell::make_fs_plugin()->commands();
  ASSERT_FALSE(commands.empty());
  for (std::string_view command : commands) {
    if (on_resources.contains(command)) continue;
    for (const char* path : paths) {
      SCOPED_TRACE(std::string(command) + " " + path);
      // Every command gets the same path and data arguments. The refusal quotes the path exactly
      // as sent, including the empty path and the percent-encoded file URL.
      auto answer = call_fs(std::string(command), {{"path", path}, {"data", "ignored"}});
      ASSERT_TRUE(answer);
      EXPECT_FALSE(answer->ok);
      EXPECT_EQ(answer->value, Json(std::string("path outside the allowed scope: ") + path));
    }
  }
}

TEST(FsPlugin, MissingOrIllTypedPathGetsTheArgumentError) {
  auto missing = call_fs("read_file", Json::object());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->value,
            "invalid args `path` for command `read_file`: command read_file "
            "missing required key path");
  auto number = call_fs("exists", {{"path", 5}});
  ASSERT_TRUE(number);
  EXPECT_EQ(
      number->value,
      "invalid args `path` for command `exists`: invalid type: integer `5`, expected a string");
}

TEST(FsPlugin, ResourceCommandsFindNoResource) {
  // The table holds no resources, so id 3 is reported as not open. A string id fails the argument
  // read before any lookup happens.
  auto write = call_fs("write", {{"rid", 3}, {"data", Json::array()}});
  ASSERT_TRUE(write);
  EXPECT_FALSE(write->ok);
  EXPECT_EQ(write->value, "no open resource with id 3");
  auto next = call_fs("read_text_file_lines_next", {{"rid", "3"}});
  ASSERT_TRUE(next);
  EXPECT_EQ(next->value,
            "invalid args `rid` for command `read_text_file_lines_next`: invalid "
            "type: string \"3\", expected i64");
}

TEST(FsPlugin, ScopePermissionNamesAndOtherNamesAreNotCommands) {
  // Permission-style scope names, remove, a capitalized Exists and the empty name are not exported
  // commands, so handle declines all of them.
  for (const char* name : {"scope-app-index", "scope-app-recursive", "remove", "Exists", ""}) {
    EXPECT_FALSE(call_fs(name, {{"path", "/tmp"}})) << name;
  }
}

}  // namespace
