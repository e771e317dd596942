#include "composition/oskel_wiring.h"

#include <vector>

#include "features/oskel/oskel_seams.h"
#include "features/oskel/oskel_trigger.h"
#include "features/oskel/oskel_workspace.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/login_page.h"
#include "services/startup/startup_seams.h"

namespace quelvo {

void installOskelWiring() {
  startupSeams().oskelWorkspace.install(
      [](Widget child) { return MakeOskelWorkspace(std::move(child)); });
  // The observer goes first among the root navigator's observers; those installed before stay.
  auto before = startupSeams().navigatorObservers.fallback();
  startupSeams().navigatorObservers.install([before] {
    std::vector<NavigatorObserver*> observers{&oskelRouteObserver()};
    if (before)
      for (NavigatorObserver* o : before()) observers.push_back(o);
    return observers;
  });
  homeViewSeams().assistantTrigger.install([] { return MakeOskelTrigger(); });
  oskelSeams().loginPage.install([] { return MakeLoginPage(); });
}

}  // namespace quelvo
