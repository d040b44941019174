#include "app/gobject.h"

#include <string>

#include "shell/fatal.h"

namespace shell::detail {

void check_signal_handler(gpointer instance, const char* signal, std::size_t arity, bool returns) {
  const GType type = G_TYPE_FROM_INSTANCE(instance);
  guint id = 0;
  GQuark detail = 0;
  if (!g_signal_parse_name(signal, type, &id, &detail, FALSE)) {
    fatal(std::string("no signal `") + signal + "` on " + g_type_name(type));
  }
  GSignalQuery query{};
  g_signal_query(id, &query);
  const bool gives = (query.return_type & ~G_SIGNAL_TYPE_STATIC_SCOPE) != G_TYPE_NONE;
  if (query.n_params + 1 != arity || gives != returns) {
    fatal(std::string("the handler of `") + signal + "` on " + g_type_name(type) +
          " does not take the signal's " + std::to_string(query.n_params + 1) + " arguments" +
          (gives ? " and give its answer" : " and give nothing back"));
  }
}

}  // namespace shell::detail
