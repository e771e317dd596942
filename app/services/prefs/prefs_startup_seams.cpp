/*
 * Hands start-up two callbacks, for installing the file store and for the repair; the store must
 * come first, since the repair looks it up after a failed open.
 */
#include "services/prefs/prefs_startup_seams.h"

#include "services/prefs/atomic_prefs_store.h"
#include "services/prefs/prefs_repair.h"
#include "services/startup/startup_seams.h"

namespace quelvo {

void installPrefsStartupSeams() {
  auto& s = startupSeams();
  s.installPrefsStore.install([] { (void)AtomicPrefsStore::install(); });
  s.prefsRepair.install([] { return PrefsRepair::ensureReadable(); });
}

}  // namespace quelvo
