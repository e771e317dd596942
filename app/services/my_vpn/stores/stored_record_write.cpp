/*
 * Waits for the preferences, stores the text under the key and turns a false answer or an
 * exception into a warning.
 */
#include "services/my_vpn/stores/stored_record_write.h"

#include <utility>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "services/prefs/prefs.h"

namespace quelvo {

Task<void> writeStoredRecord(const char* key, std::string text, Logger log, const char* what) {
  try {
    Prefs& prefs = *co_await Prefs::instance();
    Task<bool> written = prefs.setString(key, std::move(text));
    if (!co_await written) log.warn("the {} did not reach the disk", what);
  } catch (...) {
    // Comes before the log line, so a cancellation reaches the caller instead of being reported as
    // a failed write.
    rethrowIfCancelled();
    log.warn("writing the {} failed: {}", what, describeCurrentException().logLine());
  }
}

}  // namespace quelvo
