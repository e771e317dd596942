#pragma once
// The account's reminder plan, a pure function of its input (the input carries "now" and the
// translation), and small rules other parts use: price clean-up, which reminders the server sends
// itself, and what a tap on a logged reminder opens.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/held_time.h"
#include "services/notifications/notification_settings.h"

namespace quelvo {

inline constexpr size_t kReminderPlanMax = 32;
inline constexpr auto kReminderPlanLead = std::chrono::seconds(60);
inline constexpr auto kCheckoutReminderWindow = std::chrono::seconds(604800);

using ReminderTranslate = std::function<std::string(
    const std::string& key, const std::map<std::string, std::string>& args)>;

struct ReminderService {
  std::string id;
  std::string location;
  std::optional<HeldTime> expiry;
  bool autoRenew = false;
  std::string billingMode;
  std::string billingIssue;
  std::optional<HeldTime> billingIssueSince;
  std::optional<HeldTime> trialEnd;
  bool isGuest = false;
  bool hasBillingIssue() const { return !billingIssue.empty(); }
};

struct SuspendedReminderService {
  std::string id;
  std::string location;
  std::optional<HeldTime> deletionDate;
  std::string price;
  bool isNew = false;
};

struct PendingCheckout {
  HeldTime startedAt;
  std::optional<std::string> price;
  bool freeTrial = false;
};

struct ReminderInput {
  std::chrono::system_clock::time_point now;
  NotificationSettings settings;
  ReminderTranslate translate;
  std::optional<HeldTime> registeredAt;
  std::vector<ReminderService> services;
  bool everHadService = false;
  std::optional<PendingCheckout> pendingCheckout;
  bool storeTrialAvailable = false;
  std::optional<HeldTime> lastConnectedAt;
  std::vector<SuspendedReminderService> suspended;
};

struct PlannedNotification {
  int64_t id = 0;
  ReminderCategory category = ReminderCategory::renewal;
  HeldTime fireTime;
  std::string title;
  std::string body;
  std::string payload;
  std::string serverKey;
  // For logs: id, category, fire time and title.
  std::string toString() const;
};

// Sorted by fire time, at most 32; empty when the settings are off.
std::vector<PlannedNotification> buildReminderPlan(const ReminderInput& input);
// dd.MM.yyyy of the day in its held zone.
std::string reminderDateText(const HeldTime& t);

// Every "<digits><. or ,><4+ digits>" rounded to two decimals with its own separator.
std::string tidyPrice(const std::string& text);
// The payloads that lead to checkout: "catalog", "checkout" and "checkout:...".
bool reminderPayloadIsActionable(const std::string& payload);

enum class ReminderTapAction { showTextWithCheckout, showText, nothing };
ReminderTapAction reminderTapAction(bool found, const std::string& payload);
const char* reminderTapActionName(ReminderTapAction action);

// Whether the server sends this reminder itself, by its server key or category name.
bool reminderServerOwns(const std::string& serverKey, ReminderCategory category,
                        const std::set<std::string>& owned);
bool reminderServerOwns(const PlannedNotification& reminder, const std::set<std::string>& owned);

}  // namespace quelvo
