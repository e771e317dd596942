#pragma once
// The notices a server notification leads to: a support reply, a change of IP address, an
// assistant's proposal to confirm and an announcement-backed notice, plus the announcement lookup
// by slug and the label of an announcement-backed call to action.
#include <chrono>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/announcement.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr auto bellLookupTimeout = std::chrono::seconds(4);

struct BellLookup {
  std::optional<Announcement> announcement;
  bool timedOut = false;
};

// The listed announcement of that slug, else after a forced refresh waited for at most 4 s.
Task<BellLookup> findAnnouncementForBell(std::string slug);
bool announcementHasButton(const Announcement& announcement);
std::optional<std::string> bellButtonLabel(const Announcement& announcement);

// Each shows a notice sheet and completes when it closes.
Task<void> showNotificationWithAnnouncement(BuildContext& context, Announcement announcement,
                                            WallTime at, std::string body, std::string title);
Task<void> showSupportReplyNotice(BuildContext& context, WallTime at, std::string body,
                                  std::string title);
Task<void> showChangeIpNotice(BuildContext& context, WallTime at, std::string body,
                              std::string serviceId, std::string title);
Task<void> showAgentConfirmNotice(BuildContext& context, WallTime at, std::string body,
                                  std::string payload, std::string source, std::string title);

// Opens the answer's redirect only for an http(s) link with a host and no user info.
bool agentRedirectAllowed(const std::string& url);

}  // namespace quelvo
