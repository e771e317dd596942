/*
 * Turns user actions into telemetry events and filters the properties of quality reports. The
 * shorthands build a property object and pass it to send(), which starts record() in the
 * background; record() drops empty values, checks the switch and hands the event to
 * TrialOfferAnalytics. Shorthands may therefore set null for what is absent. QualityProps is
 * separate from that path: it keeps a value only if its type, range or pattern is accepted.
 */
#include "services/telemetry/app_action_events.h"

#include <cmath>
#include <limits>

#include "foundation/log.h"
#include "foundation/regex.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

namespace {

constexpr Logger kAppActionEventsLog("telemetry");
using Json = nlohmann::ordered_json;

// Only null and "" count as empty: false, 0 and empty arrays stay, so a setting switched off is
// still reported. Anything but an object gives an empty object.
Json withoutEmpty(const Json& props) {
  Json out = Json::object();
  if (!props.is_object()) return out;
  for (auto it = props.begin(); it != props.end(); ++it) {
    if (it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty())) continue;
    out[it.key()] = it.value();
  }
  return out;
}

template <class T>
Json orNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// One letter and up to 39 more characters. Dots, spaces, slashes and "@" are not in the set, so
// free text, file paths and mail addresses do not match.
const Regex& enumPattern() {
  static const Regex r = *Regex::compile(R"(^[A-Za-z][A-Za-z0-9_:+-]{0,39}$)");
  return r;
}
// One to four groups of up to three digits: "14.2.1" matches, "14.2-beta" and "2024.1" do not.
const Regex& versionPattern() {
  static const Regex r = *Regex::compile(R"(^\d{1,3}(\.\d{1,3}){0,3}$)");
  return r;
}
// Needed because enumPattern() allows colons and hex letters: "fe80::1" would pass there as an
// identifier.
const Regex& addressPattern() {
  static const Regex r = *Regex::compile(R"(^[0-9A-Fa-f]{0,4}:[0-9A-Fa-f:]*$)");
  return r;
}

constexpr double kMaxQualityNumber = 1e12;

}  // namespace

bool AppActionEvents::enabled() { return TelemetrySwitches::appActions.on(); }

void AppActionEvents::send(const std::string& name, Props props, bool anywhere) {
  // record() takes its arguments by value because it can still be running after this function and
  // its caller have returned.
  spawn(record(name, std::move(props), anywhere), "app action");
}

Task<void> AppActionEvents::record(std::string name, Props props, bool anywhere) {
  Json cleaned = withoutEmpty(props);
  if (!enabled()) co_return;
  try {
    auto recorded = anywhere ? TrialOfferAnalytics::recordAnywhere(name, cleaned)
                             : TrialOfferAnalytics::recordEvent(name, cleaned);
    // Awaited inside the try block, so that a failure during recording ends in the debug log and
    // not in the spawned task.
    co_await recorded;
  } catch (const std::exception& e) {
    kAppActionEventsLog.debug("{} not recorded: {}", name, e.what());
  }
}

void AppActionEvents::setting(const std::string& setting, const Props& value,
                              std::optional<std::string> option, std::optional<int64_t> serviceId) {
  Json props;
  props["setting"] = setting;
  props["value"] = value;
  props["option"] = orNull(option);
  props["service_id"] = orNull(serviceId);
  send("setting_changed", props, true);
}

void AppActionEvents::splitRule(const std::string& action, const SplitRuleArgs& a) {
  Json props;
  props["action"] = action;
  props["editor"] = "split";
  props["service_id"] = orNull(a.serviceId);
  props["target_type"] = orNull(a.targetType);
  props["destination"] = orNull(a.destination);
  props["preset_id"] = orNull(a.presetId);
  props["count"] = orNull(a.count);
  send("split_rule_changed", props, false);
}

std::vector<SettingChange> AppActionEvents::notificationChanges(
    const NotificationSettingsView& before, const NotificationSettingsView& after) {
  std::vector<SettingChange> out;
  if (before.enabled != after.enabled)
    out.push_back({"notifications", after.enabled, std::nullopt});
  // Changes come out in this fixed order, and a category outside these four is not reported.
  for (const char* category : {"onboarding", "checkout", "renewal", "reengagement"}) {
    const bool was = before.categories.count(category) > 0;
    const bool now = after.categories.count(category) > 0;
    if (was != now) out.push_back({"notifications_category", now, std::string(category)});
  }
  if (before.frequency != after.frequency)
    out.push_back({"notifications_frequency", after.frequency, std::nullopt});
  if (before.quietHours != after.quietHours) {
    out.push_back({"notifications_quiet_hours", after.quietHours, std::nullopt});
  }
  return out;
}

void AppActionEvents::notificationSettings(const NotificationSettingsView& before,
                                           const NotificationSettingsView& after) {
  // Sends one event per changed setting, so two equal views send nothing.
  for (const auto& change : notificationChanges(before, after)) {
    Json props;
    props["setting"] = change.setting;
    props["value"] = change.value;
    props["option"] = orNull(change.option);
    props["service_id"] = nullptr;
    send("setting_changed", props, true);
  }
}

void AppActionEvents::screen(const std::string& name) {
  send("screen_view", {{"screen", name}}, true);
}

// Values that fail their test are left out without notice, as are nulls, arrays and nested
// objects. Keys are not checked.
nlohmann::ordered_json QualityProps::clean(const nlohmann::ordered_json& props) {
  Json out = Json::object();
  if (!props.is_object()) return out;
  for (auto it = props.begin(); it != props.end(); ++it) {
    const Json& v = it.value();
    if (v.is_boolean()) {
      out[it.key()] = v;
    } else if (v.is_number_integer()) {
      // The unsigned case is read apart because a value above the signed range would turn negative
      // when read as int64_t.
      if (v.is_number_unsigned()
              ? v.get<uint64_t>() <= 1'000'000'000'000ULL
              : (v.get<int64_t>() >= 0 && v.get<int64_t>() <= 1'000'000'000'000LL)) {
        out[it.key()] = v;
      }
    } else if (v.is_number_float()) {
      const double d = v.get<double>();
      if (std::isfinite(d) && d >= 0 && d <= kMaxQualityNumber) {
        // For example 0.125 becomes 12.5, then 13 after adding a half and rounding down, and so
        // 0.13.
        out[it.key()] = std::floor(d * 100 + 0.5) / 100;  // two decimals, halves go up
      }
    } else if (v.is_string()) {
      const std::string& s = v.get_ref<const std::string&>();
      // A version starts with a digit and would fail enumPattern(), so this key has its own
      // pattern. Under any other key "14.2" is dropped.
      const bool keep = it.key() == "os_version"
                            ? versionPattern().matches(s)
                            : enumPattern().matches(s) && !_looksLikeAddress(s);
      if (keep) out[it.key()] = s;
    }
  }
  return out;
}

// Digits only: "007" gives 7, while "0", "+5" and " 5" give nothing.
std::optional<int64_t> QualityProps::serviceId(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tests before multiplying, since signed overflow is undefined. With v at 922337203685477580 a
    // next digit of 7 just fits, and 8 is refused.
    if (v > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v >= 1 ? std::optional<int64_t>(v) : std::nullopt;
}

bool QualityProps::_looksLikeAddress(const std::string& text) {
  return addressPattern().matches(text);
}

}  // namespace quelvo
