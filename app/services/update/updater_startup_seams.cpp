/*
 * Hands the start-up code a callback that fetches the one AppUpdater and starts it.
 */
#include "services/update/updater_startup_seams.h"

#include "services/startup/startup_seams.h"
#include "services/update/app_updater.h"

namespace quelvo {

void installUpdaterStartupSeams() {
  startupSeams().startUpdater.install([] { AppUpdater::instance().start(); });
}

}  // namespace quelvo
