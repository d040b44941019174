// A fatal report names the failing place as a path within the project, whatever folder the
// project was built in, so reports from any machine read the same.

#include <gtest/gtest.h>

#include "shell/fatal.h"

namespace {

TEST(FatalReport, NamesTheCallerRelativeToTheProject) {
  EXPECT_DEATH(shell::fatal("broken invariant"),
               "^thread '[^']*' failed at tests/unit/shell/base/fatal_test\\.cpp:[0-9]+: "
               "broken invariant\n");
}

}  // namespace
