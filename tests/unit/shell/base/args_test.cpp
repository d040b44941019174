/*
 * Tests how named command arguments are read out of a parsed JSON object and the exact error text
 * for each refusal. Integer reading runs as a parameterised suite and string reading as one test.
 * Every error starts with the key and the command, then says what was found and what was expected.
 */
#include <gtest/gtest.h>

#include "shell/args.h"

namespace shell {
namespace {

using nlohmann::json;

// One integer case. If value is set, the read must succeed with that value; otherwise it must fail
// with exactly error, which is null in the successful cases.
struct IntegerCase {
  const char* name;
  const char* args;  // JSON text of the argument object
  std::optional<std::int64_t> value;
  const char* error;
};

// Lets gtest print a failing case by its name instead of as raw field bytes.
std::ostream& operator<<(std::ostream& out, const IntegerCase& c) { return out << c.name; }

class IntegerArgument : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerArgument, TakesOnlyWholeNumbersInRange) {
  const auto& c = GetParam();
  // Every case reads key "count" for command "set_session_count", which is why every expected
  // error begins with those two names.
  auto result = read_integer_argument(json::parse(c.args), "set_session_count", "count");
  if (c.value) {
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, *c.value);
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
}

// Whole numbers pass up to both ends of the signed 64-bit range. A number written with a point or
// an exponent is refused as floating point even when its value is whole, so 3e0 is reported as
// `3.0`. 9223372036854775808, one above the maximum, is refused as an invalid value rather than a
// wrong type. Case names use underscores because they become test names.
INSTANTIATE_TEST_SUITE_P(
    Values, IntegerArgument,
    testing::Values(
        IntegerCase{"three", R"({"count": 3})", 3, nullptr},
        IntegerCase{"negative", R"({"count": -2})", -2, nullptr},
        IntegerCase{"max", R"({"count": 9223372036854775807})", INT64_MAX, nullptr},
        IntegerCase{"min", R"({"count": -9223372036854775808})", INT64_MIN, nullptr},
        IntegerCase{"fraction", R"({"count": 2.5})", std::nullopt,
                    "invalid args `count` for command `set_session_count`: invalid type: "
                    "floating point `2.5`, expected i64"},
        IntegerCase{"written_fraction", R"({"count": 3.0})", std::nullopt,
                    "invalid args `count` for command `set_session_count`: invalid type: "
                    "floating point `3.0`, expected i64"},
        IntegerCase{"exponent", R"({"count": 3e0})", std::nullopt,
                    "invalid args `count` for command `set_session_count`: invalid type: "
                    "floating point `3.0`, expected i64"},
        IntegerCase{"above_max", R"({"count": 9223372036854775808})", std::nullopt,
                    "invalid args `count` for command `set_session_count`: invalid value: "
                    "integer `9223372036854775808`, expected i64"},
        IntegerCase{"digits_string", R"({"count": "3"})", std::nullopt,
                    "invalid args `count` for command `set_session_count`: invalid type: "
                    "string \"3\", expected i64"},
        IntegerCase{"null", R"({"count": null})", std::nullopt,
                    "invalid args `count` for command `set_session_count`: invalid type: null, "
                    "expected i64"},
        IntegerCase{"missing", R"({"other": 1})", std::nullopt,
                    "invalid args `count` for command `set_session_count`: command "
                    "set_session_count missing required key count"}),
    [](const auto& info) { return std::string(info.param.name); });

// A string argument comes back unchanged. Anything else is refused with the kind that was found:
// scalars are quoted, as with `5` and `true`, but an array is named only as a sequence.
TEST(StringArgument, NamesWhatWasFound) {
  const json args = json::parse(R"({"url": "https://a.example", "n": 5, "b": true, "l": [1]})");
  EXPECT_EQ(read_string_argument(args, "save_last_url", "url").value(), "https://a.example");
  EXPECT_EQ(read_string_argument(args, "save_last_url", "n").error(),
            "invalid args `n` for command `save_last_url`: invalid type: integer `5`, expected a "
            "string");
  EXPECT_EQ(read_string_argument(args, "save_last_url", "b").error(),
            "invalid args `b` for command `save_last_url`: invalid type: boolean `true`, expected "
            "a string");
  EXPECT_EQ(read_string_argument(args, "save_last_url", "l").error(),
            "invalid args `l` for command `save_last_url`: invalid type: sequence, expected a "
            "string");
  EXPECT_EQ(read_string_argument(json::parse("{}"), "save_last_url", "url").error(),
            "invalid args `url` for command `save_last_url`: command save_last_url missing "
            "required key url");
}

}  // namespace
}  // namespace shell
