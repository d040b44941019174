#include "navigation.h"

namespace torvale {

bool is_allowed_navigation(const web::Url&, const web::Url&) { return true; }
bool guard_navigation(shell::App&, const web::Url&, const web::Url&) { return true; }
bool handle_new_window(shell::App&, const web::Url&, const web::Url&) { return false; }
void open_externally(shell::App&, const std::string&) {}

}  // namespace torvale
