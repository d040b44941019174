/*
 * Checks that parse_semver splits a version into three numeric parts plus dot-separated
 * pre-release and build identifiers. It returns an empty result for text that is incomplete or has
 * leading zeros, empty identifiers, non-digits or a number too large to store.
 */
#include <gtest/gtest.h>

#include "shell/semver.h"

namespace shell {
namespace {

TEST(SemVer, ParsesThePackageVersion) {
  auto v = parse_semver("1.0.6");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 0u);
  EXPECT_EQ(v->patch, 6u);
  EXPECT_TRUE(v->pre_release.empty());
  EXPECT_TRUE(v->build.empty());
}

TEST(SemVer, PreReleaseAndBuild) {
  auto v = parse_semver("2.10.0-rc.1+build.5");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"build", "5"}));
}

TEST(SemVer, RejectsMalformedVersions) {
  for (const char* text : {"", "1", "1.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.x", "1..0",
                           "1.0.0+", "18446744073709551616.0.0", "1.0.0-a..b"}) {
    EXPECT_FALSE(parse_semver(text)) << text;
  }
}

}  // namespace
}  // namespace shell
