#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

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
  JSCContext* context = jsc_context_new();
  std::string source = "'" + escaped + "'";
  JSCValue* value = jsc_context_evaluate(context, source.c_str(), -1);
  std::string out;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    out = text;
    g_free(text);
  } else {
    out = "<not a string>";
  }
  g_object_unref(value);
  g_object_unref(context);
  return out;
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
