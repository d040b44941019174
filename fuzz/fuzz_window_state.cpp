// The window-state file reader on arbitrary bytes: it must never crash, and whatever table it
// accepts must come back unchanged when written out and read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plugins/window_state/window_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace shell::window_state;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto table = parse_state_table(text);
  if (!table) return 0;
  auto again = parse_state_table(format_state_table(*table));
  if (!again || *again != *table) std::abort();
  for (const auto& [label, record] : *table) {
    const MonitorArea monitor{0, 0, 1920, 1080};
    auto plan = plan_restore(record, ALL, {&monitor, 1});
    // A plan never carries geometry the window system cannot take.
    if (plan && plan->size &&
        (plan->size->width > window_system_limit || plan->size->height > window_system_limit)) {
      std::abort();
    }
  }
  return 0;
}
