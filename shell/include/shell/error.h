#pragma once

#include "web/error.h"

namespace shell {

// One error type for the whole shell: a short text that callers place into their own messages.
using Error = web::Error;

}  // namespace shell
