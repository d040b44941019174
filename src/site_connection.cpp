#include "site_connection.h"

namespace torvale {

std::expected<void, std::string> connect_to_site(shell::App&, const std::string&) { return {}; }

}  // namespace torvale
