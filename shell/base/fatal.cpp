#include "shell/fatal.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace shell {

void fatal(std::string_view message, std::source_location where) {
  char name[32] = "unnamed";
  pthread_getname_np(pthread_self(), name, sizeof name);
  // One write keeps the report in one piece when several threads fail at once.
  std::fprintf(stderr, "thread '%s' failed at %s:%u: %.*s\n", name, where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<int>(message.size()),
               message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace shell
