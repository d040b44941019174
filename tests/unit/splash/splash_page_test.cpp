#include <gtest/gtest.h>

#include <string>

#include "source_writer.h"

namespace {

std::string splash_page() {
  auto bytes = tools::read_file(TORVALE_SPLASH_PAGE);
  EXPECT_TRUE(bytes.has_value()) << bytes.error();
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// What the desktop side and the user rely on: the globals the shell calls, the two commands,
// the element ids the script drives and the texts the user reads.
TEST(SplashPage, HoldsTheContractWithTheDesktopSide) {
  const std::string page = splash_page();
  for (const std::string_view part : {
           "window.__TORVALE_SHOW_ERROR__ = showError;",
           "window.__TORVALE_SHOW_LOADING__ = showLoading;",
           "window.__TORVALE_SPLASH_READY__ = true;",
           "window.__TORVALE_BRIDGE__",
           "\"retry_connect\"",
           "\"quit_app\"",
           "window.close()",
           "<p id=\"subtitle\">Connecting to your infrastructure dashboard\u2026</p>",
           "<p id=\"status\" class=\"status\" role=\"status\"></p>",
           "<div id=\"spinner\" class=\"spinner\" aria-hidden=\"true\"></div>",
           "<button id=\"retry\" type=\"button\">Retry</button>",
           "<button id=\"quit\" class=\"secondary\" type=\"button\">Quit</button>",
           "\"Check your connection, then try again.\"",
           "\"Cannot reach Torvale.\"",
           "\"Desktop bridge unavailable\"",
       }) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

// The page must show even when nothing can be reached, so it loads nothing from elsewhere.
TEST(SplashPage, LoadsNothingFromElsewhere) {
  const std::string page = splash_page();
  ASSERT_FALSE(page.empty());
  for (const std::string_view part : {" src=", " href=", "url(", "@import", "<link", "fetch("}) {
    EXPECT_EQ(page.find(part), std::string::npos) << part;
  }
}

}  // namespace
