#pragma once
// The inbox's owner-scoped cache: one record per key in the preferences (a new owner's write
// replaces the old owner's record), changes strictly serial per cache, reads after every queued
// change. `InboxCacheOwner` is the owner captured with the guard that all feed work carries.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/serial_chain.h"
#include "foundation/task.h"
#include "services/prefs/prefs.h"

namespace quelvo {

inline constexpr const char* kAnnouncementsCacheKey = "announcements_cache_v1";
inline constexpr const char* kServerNotificationsCacheKey = "server_notifications_v1";
inline constexpr const char* kAnnouncementsPopupSeenKey = "announcements_popup_seen_v1";

struct InboxCacheOwner {
  std::string owner;  // "" while signed out
  std::function<bool()> isCurrent;
  bool current() const { return !isCurrent || isCurrent(); }
};

struct InboxCacheRecord {
  nlohmann::json items = nlohmann::json::array();
  std::optional<int64_t> unread;
};

class InboxAccountCache {
 public:
  Task<std::optional<InboxCacheRecord>> read(std::string key, InboxCacheOwner owner);
  Task<void> write(std::string key, nlohmann::ordered_json items, InboxCacheOwner owner,
                   std::optional<int64_t> unread = std::nullopt);
  Task<void> remove(std::vector<std::string> keys, InboxCacheOwner owner);

  using Change = std::function<Task<void>(Prefs&)>;
  Task<void> _mutate(InboxCacheOwner owner, Change change);

 private:
  SerialChain chain_;
};

}  // namespace quelvo
