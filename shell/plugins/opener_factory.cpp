// Plug-ins whose commands are still to come: each is registered under its name, so calls to it
// route here and are answered "Command {} not found".

#include "shell/plugins.h"
#include "shell/opener.h"

namespace shell {
namespace {

class NamedPlugin : public Plugin {
 public:
  explicit NamedPlugin(std::string_view name) : name_(name) {}
  std::string_view name() const noexcept override { return name_; }

 private:
  std::string_view name_;
};

}  // namespace

std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace shell
