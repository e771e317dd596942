/*
 * Reads and writes one boolean through the shared Prefs store, turning failures into a debug log
 * line and false, apart from cancellation, which goes on to the caller.
 */
#include "services/adblock_dns_settings.h"

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {
constexpr Logger kAdblockDnsSettingsLog("AdBlockDnsSettings");
}  // namespace

Task<bool> AdBlockDnsSettings::isEnabled() {
  try {
    Prefs* prefs = co_await Prefs::instance();
    co_return prefs->getBool(kAdBlockDnsKey).value_or(false);
  } catch (...) {
    rethrowIfCancelled();
    kAdblockDnsSettingsLog.debug("AdBlockDnsSettings.isEnabled error: {}",
                                 describeCurrentException().logLine());
  }
  co_return false;
}

Task<bool> AdBlockDnsSettings::setEnabled(bool value) {
  try {
    Prefs* prefs = co_await Prefs::instance();
    // Read before setBool, which changes the value in memory even when the disk write fails; read
    // later, this would give the new value.
    const bool previous = prefs->getBool(kAdBlockDnsKey).value_or(false);
    Task<bool> writing = prefs->setBool(kAdBlockDnsKey, value);
    const bool written = co_await writing;
    if (written) co_return true;
    kAdblockDnsSettingsLog.debug("AdBlockDnsSettings.setEnabled error: not written");
    Task<bool> restoring = prefs->setBool(kAdBlockDnsKey, previous);
    // Not awaited, so the caller gets its false without waiting for this second write.
    spawn(restoring, "adblock dns restore");
  } catch (...) {
    rethrowIfCancelled();
    kAdblockDnsSettingsLog.debug("AdBlockDnsSettings.setEnabled error: {}",
                                 describeCurrentException().logLine());
  }
  co_return false;
}

}  // namespace quelvo
