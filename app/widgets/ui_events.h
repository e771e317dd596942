#pragma once
// Where the shared elements send what they trace: presses to the client diagnostics, shown notices
// to the telemetry facade. Tests put a hook in front of both.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace quelvo::ui_events {

// Records "ui_action" {"action": "activate", "control": control}; not awaited.
void recordPress(const std::string& control);
// Sends "ui_notice_shown" with props, recorded signed in or not; not awaited.
void sendNoticeShown(const nlohmann::ordered_json& props);

// While set, the events go to the hook instead (name, props).
using Hook = std::function<void(const std::string& name, const nlohmann::ordered_json& props)>;
void setHookForTest(Hook hook);

}  // namespace quelvo::ui_events
