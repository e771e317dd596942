#pragma once
// The toolkit-level entry the app uses to show its root widget, without knowing who hosts it: the
// GTK render host in the desktop program, the headless tester in tests.
#include "widgets/widget.h"

namespace quelvo {

class AppHost {
 public:
  virtual ~AppHost() = default;
  virtual void mount(Widget root) = 0;
};

// Installs host as the receiver of runApp; answers the previous one. Pass nullptr to remove.
AppHost* setAppHost(AppHost* host);
AppHost* appHost();
// Hands root to the registered host; answers false when no host is registered.
bool runApp(Widget root);

}  // namespace quelvo
