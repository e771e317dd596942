/*
 * Fills two start-up seams with callbacks into the connection events.
 */
#include "services/my_vpn/events/connection_events_startup_seams.h"

#include <utility>

#include "services/my_vpn/events/connection_events.h"
#include "services/startup/startup_seams.h"

namespace quelvo {

void installConnectionEventsStartupSeams() {
  auto& s = startupSeams();
  s.installErrorHooks.install([] { ConnectionEvents::installErrorHooks(); });
  // The report runs as a spawned task, so the caller goes on without waiting for it; the texts are
  // moved into it.
  s.appError.install([](std::string message, std::string where, std::string code) {
    spawn(ConnectionEvents::appError(std::move(message), std::move(where), std::move(code)),
          "events");
  });
}

}  // namespace quelvo
