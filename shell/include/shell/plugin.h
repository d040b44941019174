#pragma once

// What a plug-in is to the shell: a name that page commands address ("plugin:NAME|command"), an
// initialisation at build time, its optional page scripts, and its commands with their list.

#include <expected>
#include <string_view>
#include <vector>

#include "shell/error.h"

namespace shell {

class App;
class Window;
struct Invoke;

class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual std::string_view name() const noexcept = 0;
  // Runs on the main thread while the application is built, in registration order; the first
  // failure stops the build.
  virtual std::expected<void, Error> initialize(App& /*app*/) { return {}; }
  // Its part of the page-side bridge, run at document start in every page right after the bridge
  // is made. The plug-ins' parts run in the order of their names, so the page's bridge does not
  // depend on the order the application registers them in.
  virtual std::string_view bridge_script() const noexcept { return {}; }
  // Run at document start in every page after every plug-in's part of the bridge, in
  // registration order.
  virtual std::string_view page_script() const noexcept { return {}; }
  // Takes a call addressed to this plug-in, on the main thread, where the bridge routes every
  // call. Answers false for a command it does not have (the shell then rejects the call);
  // otherwise it has taken over the call's responder. A plug-in keeps its commands in a
  // CommandTable (shell/commands.h) and hands the call to it.
  virtual bool handle(std::string_view /*command*/, Invoke& /*call*/) { return false; }
  // The commands handle takes, as the page names them after "plugin:NAME|": the names of its
  // CommandTable, in bytewise order. Any thread; it reads only the table, so it holds for a
  // plug-in that no application has initialised.
  virtual std::vector<std::string_view> commands() const { return {}; }
  // Main thread, after a window and its web view have been created, before the window is shown.
  virtual void window_created(Window& /*window*/) {}
  // Main thread, once at a normal exit: before the windows are gone when the application is asked
  // to exit, after them when the last window closed.
  virtual void exiting(App& /*app*/) {}
};

}  // namespace shell
