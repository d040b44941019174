#pragma once

// A broken invariant ends the process: one short report on standard error naming the thread, the
// source location and the message, then abort(). Nothing is unwound.

#include <source_location>
#include <string_view>

namespace shell {

[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace shell
