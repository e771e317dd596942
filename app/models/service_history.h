#pragma once
// One VPN service of the account's history, past or present, with its dates, why it ended, an
// unpaid order still waiting and the events that happened to it. Built only from the backend's
// history list; everything is read leniently so one odd field never drops a service.
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "models/checkout_orders.h"

namespace quelvo {

struct ServiceHistoryEvent {
  using Time = std::chrono::system_clock::time_point;
  Time at;
  std::string kind;  // lower-cased; may be empty
  std::optional<std::string> reason;

  // None when "at" gives no date.
  static std::optional<ServiceHistoryEvent> fromJson(const nlohmann::json& object);
};

struct ServiceHistoryItem {
  using Time = std::chrono::system_clock::time_point;
  std::string id;
  std::string tier;  // "shared", "free" or "personal"
  std::string ipv4, label, locationName, country, flag;
  std::string status;  // lower-cased
  bool forever = false;
  std::optional<Time> dateAdded, paidUntil, dateSuspended, restoreUntil, dateCanceled;
  std::optional<std::string> endReason;
  std::optional<bool> canDelete;  // none: the backend did not say
  bool canRestore = false;
  std::optional<PendingOrder> pendingOrder;
  std::vector<ServiceHistoryEvent> events;  // oldest first
  bool paidUntilForever = false;            // paid_until lies in the year 2100 or later

  static ServiceHistoryItem fromJson(const nlohmann::json& object);

  bool isActive() const { return status == "active" || status == "past_due"; }
  bool isSuspended() const { return status == "suspended"; }
  bool isCanceled() const { return status == "canceled"; }
  bool isPending() const { return status == "pending"; }
  bool hasKnownStatus() const { return isActive() || isPending() || isSuspended() || isCanceled(); }
  bool isForever() const { return forever || paidUntilForever; }
  bool payable() const;
  std::string normalizedTier() const;
};

// The kinds of event and the end reasons that have a text of their own.
bool serviceEventKindKnown(const std::string& kind);
bool serviceEndReasonKnown(const std::string& reason);

}  // namespace quelvo
