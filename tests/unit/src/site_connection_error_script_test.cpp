#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include "app/gobject.h"
#include "site_connection.h"

namespace torvale {
namespace {

struct EscapeCase {
  std::string text;
  std::string escaped;
  std::string read_back;  // what a script engine reads between the apostrophes
};

std::ostream& operator<<(std::ostream& out, const EscapeCase& c) {
  return out << testing::PrintToString(c.text);
}

class Escaping : public testing::TestWithParam<EscapeCase> {};

// What a JavaScript engine makes of the text between apostrophes.
std::string evaluate_string_literal(const std::string& escaped) {
  const auto context = shell::GPtr<JSCContext>::adopt(jsc_context_new());
  std::string source = "'" + escaped + "'";
  const auto value =
      shell::GPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), source.c_str(), -1));
  if (!jsc_value_is_string(value.get())) return "<not a string>";
  return shell::GCharPtr(jsc_value_to_string(value.get())).get();
}

TEST_P(Escaping, SurvivesASingleQuotedScriptString) {
  const auto& c = GetParam();
  EXPECT_EQ(escape_script_string(c.text), c.escaped);
  EXPECT_EQ(evaluate_string_literal(c.escaped), c.read_back);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Escaping,
    testing::Values(EscapeCase{"it's", "it\\'s", "it's"},
                    EscapeCase{"C:\\dir", "C:\\\\dir", "C:\\dir"},
                    // Backslashes first: an escaped apostrophe's backslash is not doubled again.
                    EscapeCase{"\\'", "\\\\\\'", "\\'"},
                    EscapeCase{"one\ntwo\r\nthree\rfour", "one two  three four",
                               "one two  three four"},
                    EscapeCase{"\"q\" `t` ${x} </script> \xC3\xA9", "\"q\" `t` ${x} </script> \xC3\xA9",
                               "\"q\" `t` ${x} </script> \xC3\xA9"}));

TEST(ShowErrorScript, CallsThePageWithTheStartAddressInTheMessage) {
  EXPECT_EQ(show_error_script("http://127.0.0.1:9/it's\\\n"),
            "window.__TORVALE_SHOW_ERROR__ && window.__TORVALE_SHOW_ERROR__('Cannot reach "
            "http://127.0.0.1:9/it\\'s\\\\ . Check your network or TORVALE_URL.')");
}

}  // namespace
}  // namespace torvale
