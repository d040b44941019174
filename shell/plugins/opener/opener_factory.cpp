/*
 * Creates a fresh opener plug-in; its scope stays empty until initialize runs.
 */
#include "shell/opener.h"
#include "shell/plugins.h"

namespace shell {

std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace shell
