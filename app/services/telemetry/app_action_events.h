#pragma once
// AppActionEvents: the one-line telemetry facade for screens and services. Drops empty properties
// (null and ""), records to the account queue or anywhere (the anonymous queue while signed out),
// swallows every error, and offers shorthands for recurring shapes. Off in the test environment
// (TelemetrySwitches::appActions).
//
//   AppActionEvents::send("support_opened", {{"source", "tray"}}, /*anywhere=*/true);
//   AppActionEvents::setting("kill_switch", true);
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

// The parts of the notification settings whose changes are reported.
struct NotificationSettingsView {
  bool enabled = true;
  // Chosen reminder categories: "onboarding", "checkout", "renewal", "reengagement".
  std::set<std::string> categories;
  std::string frequency;
  bool quietHours = false;
};

struct SettingChange {
  std::string setting;
  nlohmann::ordered_json value;
  std::optional<std::string> option;
};

class AppActionEvents {
 public:
  using Props = nlohmann::ordered_json;

  static bool enabled();
  // Starts record() and does not wait for it.
  static void send(const std::string& name, Props props = Props::object(), bool anywhere = false);
  // Never fails.
  static Task<void> record(std::string name, Props props = Props::object(), bool anywhere = false);

  static void setting(const std::string& setting, const Props& value,
                      std::optional<std::string> option = std::nullopt,
                      std::optional<int64_t> serviceId = std::nullopt);
  struct SplitRuleArgs {
    SplitRuleArgs() {}
    std::optional<int64_t> count;
    std::optional<std::string> destination;
    std::optional<std::string> presetId;
    std::optional<int64_t> serviceId;
    std::optional<std::string> targetType;
  };
  static void splitRule(const std::string& action, const SplitRuleArgs& args = {});
  static std::vector<SettingChange> notificationChanges(const NotificationSettingsView& before,
                                                        const NotificationSettingsView& after);
  static void notificationSettings(const NotificationSettingsView& before,
                                   const NotificationSettingsView& after);
  static void screen(const std::string& name);
};

// Cleans the properties of quality reports: only bounded numbers, booleans, versions and short
// identifiers leave the device.
class QualityProps {
 public:
  static nlohmann::ordered_json clean(const nlohmann::ordered_json& props);
  // The text read as an integer of 1 or more.
  static std::optional<int64_t> serviceId(const std::string& text);
  static bool _looksLikeAddress(const std::string& text);
};

}  // namespace quelvo
