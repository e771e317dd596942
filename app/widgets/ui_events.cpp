/*
 * Routes an interface event either to its normal recipient or, while a hook is set, to the hook
 * alone, so that a hooked event is not recorded or sent as well.
 */
#include "widgets/ui_events.h"

#include <nlohmann/json.hpp>

#include "services/my_api/client_diagnostics.h"
#include "services/telemetry/app_action_events.h"

namespace quelvo::ui_events {
namespace {
// Built at first use, so it exists however early it is called.
Hook& hook() {
  static Hook h;
  return h;
}
}  // namespace

void recordPress(const std::string& control) {
  nlohmann::ordered_json props = {{"action", "activate"}, {"control", control}};
  if (hook()) return hook()("ui_action", props);
  ClientDiagnostics::record("ui_action", std::move(props));
}

void sendNoticeShown(const nlohmann::ordered_json& props) {
  if (hook()) return hook()("ui_notice_shown", props);
  AppActionEvents::send("ui_notice_shown", props, /*anywhere=*/true);
}

void setHookForTest(Hook h) { hook() = std::move(h); }

}  // namespace quelvo::ui_events
