#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "app/gobject.h"
#include "page_script.h"
#include "quit.h"
#include "text_case.h"

namespace torvale {
namespace {

TEST(QuitMessage, SingularForOneAndTheDecimalCountOtherwise) {
  EXPECT_EQ(quit_message(1), "You have 1 active terminal session. Quit anyway?");
  EXPECT_EQ(quit_message(2), "You have 2 active terminal sessions. Quit anyway?");
  EXPECT_EQ(quit_message(std::numeric_limits<std::int64_t>::max()),
            "You have 9223372036854775807 active terminal sessions. Quit anyway?");
}

// Runs `script` in a fresh engine after `setup`. The window is the global object, with a page
// bridge that records each call; the result is the calls as JSON text, one a line.
std::string calls_made(std::string_view script, const std::string& setup) {
  const auto context = shell::GPtr<JSCContext>::adopt(jsc_context_new());
  std::string prelude =
      "var window = globalThis; var calls = [];"
      "window.__TORVALE_BRIDGE__ = {core: {invoke: function (command, args) {"
      "  calls.push(JSON.stringify([command, args])); return Promise.resolve(null); }}};" +
      setup;
  // Only what the set-up and the script do counts; the values they end with are let go at once.
  shell::GPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), prelude.c_str(), -1));
  shell::GPtr<JSCValue>::adopt(
      jsc_context_evaluate(context.get(), script.data(), static_cast<gssize>(script.size())));
  if (JSCException* exception = jsc_context_get_exception(context.get())) {
    return std::string("exception: ") + jsc_exception_get_message(exception);
  }
  const auto calls =
      shell::GPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), "calls.join('\\n')", -1));
  return shell::GCharPtr(jsc_value_to_string(calls.get())).get();
}

// Given: the page's set-up; expected: the calls that the script makes.
class SessionCountReport : public testing::TestWithParam<TextCase> {};

TEST_P(SessionCountReport, SendsThePageCountAsANumber) {
  EXPECT_EQ(calls_made(REPORT_SESSION_COUNT_SCRIPT, GetParam().given), GetParam().expected);
}

// A count that is no whole number still goes out; set_session_count refuses it.
INSTANTIATE_TEST_SUITE_P(
    PageCounts, SessionCountReport,
    testing::Values(
        TextCase{"", R"(["set_session_count",{"count":0}])"},
        TextCase{"window.__TORVALE_SESSION_COUNT__ = null;",
                 R"(["set_session_count",{"count":0}])"},
        TextCase{"window.__TORVALE_SESSION_COUNT__ = '';", R"(["set_session_count",{"count":0}])"},
        TextCase{"window.__TORVALE_SESSION_COUNT__ = NaN;", R"(["set_session_count",{"count":0}])"},
        TextCase{"window.__TORVALE_SESSION_COUNT__ = 3;", R"(["set_session_count",{"count":3}])"},
        TextCase{"window.__TORVALE_SESSION_COUNT__ = '2';", R"(["set_session_count",{"count":2}])"},
        TextCase{"window.__TORVALE_SESSION_COUNT__ = 1.5;",
                 R"(["set_session_count",{"count":1.5}])"},
        TextCase{"window.__TORVALE_SESSION_COUNT__ = 'two';",
                 R"(["set_session_count",{"count":null}])"},
        // No bridge, or one without its invoke function: nothing is sent, nothing
        // is thrown.
        TextCase{"window.__TORVALE_SESSION_COUNT__ = 3; delete window.__TORVALE_BRIDGE__;", ""},
        TextCase{"window.__TORVALE_BRIDGE__ = {core: {}};", ""},
        // A count whose conversion throws is dropped without an exception.
        TextCase{"window.__TORVALE_SESSION_COUNT__ = {valueOf() { throw 1; }};", ""}));

// Just enough of a page for the page script's address tracker to install, which reports the
// address at once.
const std::string tracker_page =
    "var history = {pushState: function () {}, replaceState: function () {}};"
    "var addEventListener = function () {}; var setInterval = function () { return 0; };";

class LastUrlReport : public testing::TestWithParam<TextCase> {};

// The close-request report and the page script's tracker share one report function.
TEST_P(LastUrlReport, SendsOnlyHttpAddresses) {
  EXPECT_EQ(calls_made(REPORT_LAST_URL_SCRIPT, GetParam().given), GetParam().expected);
  EXPECT_EQ(calls_made(PAGE_SCRIPT, tracker_page + GetParam().given), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, LastUrlReport,
    testing::Values(TextCase{"var location = {href: 'https://example.com/a?b#c'};",
                             R"(["save_last_url",{"url":"https://example.com/a?b#c"}])"},
                    TextCase{"var location = {href: 'http://localhost:8080/'};",
                             R"(["save_last_url",{"url":"http://localhost:8080/"}])"},
                    TextCase{"var location = {href: 'torvale://localhost/index.html'};", ""},
                    TextCase{"var location = {href: 'HTTP://example.com/'};", ""},
                    TextCase{"var location = {href: 'about:blank'};", ""},
                    TextCase{"var location = {};", ""},
                    // No location at all: the lookup throws, and that is dropped.
                    TextCase{"", ""}));

// The scripts as the build embeds them from their files: without the files' header comments and
// last line feed, with the shared part put in, each one function expression called at once (the
// page script after a line feed), in ASCII.
TEST(EmbeddedScripts, AreOneFunctionExpressionCalledAtOnce) {
  struct Script {
    const char* name;
    std::string_view text;
    std::string_view opening;
  };
  for (const Script& script : {Script{"page", PAGE_SCRIPT, "\n(function () {\n"},
                               Script{"last url", REPORT_LAST_URL_SCRIPT, "(function () {\n"},
                               Script{"session count", REPORT_SESSION_COUNT_SCRIPT,
                                      "(function () {\n"}}) {
    EXPECT_TRUE(script.text.starts_with(script.opening)) << script.name;
    EXPECT_TRUE(script.text.ends_with("\n})()")) << script.name;
    EXPECT_EQ(script.text.find("@include"), std::string_view::npos) << script.name;
    EXPECT_TRUE(std::ranges::all_of(script.text, [](unsigned char c) { return c < 0x80; }))
        << script.name;
  }
}

}  // namespace
}  // namespace torvale
