// The presses that reach a window's web view, and the print requests that only they may start.

#include "app/native.h"

namespace shell {

void watch_person_input(App& app, App::WindowRecord& record) {
  // Connected ahead of the web view's own handlers, so a press is counted before the engine
  // turns it into a gesture. A double click's extra event is the same press again.
  connect(record.webview, "event", [&app](GtkWidget*, GdkEvent* event) -> gboolean {
    switch (gdk_event_get_event_type(event)) {
      case GDK_BUTTON_PRESS:
      case GDK_KEY_PRESS:
      case GDK_TOUCH_BEGIN:
        app.impl().on_main.person_input.pressed(PersonInput::Clock::now());
        break;
      default:
        break;
    }
    return FALSE;
  });
  // The engine's own answer is its modal print dialog, which holds the page's scripts while it
  // looks for printers and, while it is up, the window's close button; a page could open it again
  // after every Cancel. Answered as handled, a refused request shows nothing.
  connect(record.webview, "print", [&app](WebKitWebView*, WebKitPrintOperation*) -> gboolean {
    const bool asked = app.impl().on_main.person_input.take_for_print(PersonInput::Clock::now());
    return asked ? FALSE : TRUE;
  });
}

bool take_input_for_handoff(App& app) {
  return app.impl().on_main.person_input.take_for_handoff();
}

}  // namespace shell
