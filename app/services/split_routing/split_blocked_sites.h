#pragma once
// Blocked-site events: what a split "block" rule stopped, as the blocked sites page and the
// blocked-site banner show them. The list comes from the notifications' blocked history when it is
// available, else straight from the daemon ("kestrix.blocked_events").
//
// Blocked hosts are browsing history: they are never logged nor sent anywhere.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

// An event whose "seq", "count" or "port" is not a number: the whole list is unreadable.
class BlockedSiteFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BlockedSite {
  int64_t seq = 0;
  std::chrono::system_clock::time_point at{};
  std::string host;
  std::string rule;   // the host when the event names no rule
  bool page = false;  // a block page was shown; otherwise the connection was reset
  int64_t count = 1;
  std::string source;  // "company" or empty

  // None for a value that is not an object, a missing or empty "host" or an unreadable "at";
  // throws BlockedSiteFormatError for a "seq", "count" or "port" that is not a number.
  static std::optional<BlockedSite> fromJson(const nlohmann::json& value);
  // The events of a JSON array text: events that give none are skipped; text that does not
  // decode, a value that is not an array or an event that throws give the empty list.
  static std::vector<BlockedSite> listFromJson(std::string_view text);

  bool operator==(const BlockedSite&) const = default;
};

inline constexpr const char* kBlockedEventsMethod = "kestrix.blocked_events";
inline constexpr std::chrono::seconds kBlockedEventsTimeout{3};

class SplitBlockedSites {
 public:
  SplitBlockedSites() = delete;

  // The notification history when available, else the daemon's list; never fails. Sets
  // lastAvailability.
  static Task<std::vector<BlockedSite>> fetch();
  // Hides the notification history when available, else asks the daemon to empty its list;
  // throws when that fails.
  static Task<void> clear();
  static Task<void> setNotifications(bool on);
  static Task<bool> notificationsOn();
  // The daemon's "events" array as JSON text; none when the daemon does not give one.
  static Task<std::optional<std::string>> _device(bool clear = false);

  // "available" or "unavailable": what the last fetch found.
  static std::string& lastAvailability();
  static void resetForTest();
};

}  // namespace quelvo
