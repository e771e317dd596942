/*
 * Gives the settings hub's seams their defaults and keeps them in one table per process. Some
 * defaults are fixed answers, others forward to the service that owns the state. The table also
 * mirrors the Happ policy's server flag into its own notifier, so the hub can listen to the table
 * alone.
 */
#include "pages/settings/settings_seams.h"

#include <memory>

#include "features/business/business_state.h"
#include "services/happ_connect_policy.h"
#include "services/my_vpn/kestrix/kestrix_canary.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

Task<bool> notificationsOn() { co_return true; }
Task<std::string> storedMode() { return KestrixCanary::diagnosticMode(); }
Task<bool> storeBatterySaver(bool on) { return KestrixCanary::setBatterySaver(on); }

}  // namespace

SettingsSeams::SettingsSeams()
    : notificationsEnabled("NotificationSettingsStore::load", notificationsOn),
      kestrixDiagnosticMode("KestrixCanary::diagnosticMode", storedMode),
      happApplyAccountInfo("HappConnectPolicy::applyAccountInfo",
                           &HappConnectPolicy::applyAccountInfo),
      businessEntryVisible("BusinessState::entryVisible",
                           [] { return BusinessState::instance().entryVisible(); }),
      batterySaverRowShown("SettingsSeams::batterySaverRowShown", [] { return false; }),
      setBatterySaver("KestrixCanary::setBatterySaver", storeBatterySaver) {
  // The current value is copied first because the listener reports later changes; without this
  // line the notifier would keep its initial true until the first change. The subscription is a
  // member, so it is held as long as the table.
  happServerEnabled.setValue(HappConnectPolicy::serverEnabled.value());
  happServerFollow_ = HappConnectPolicy::serverEnabled.addListener(
      [this] { happServerEnabled.setValue(HappConnectPolicy::serverEnabled.value()); });
}

SettingsSeams& settingsSeams() { return processInstance<SettingsSeams>(); }

void SettingsSeams::resetForTest() { renewProcessInstance<SettingsSeams>(); }

}  // namespace quelvo
