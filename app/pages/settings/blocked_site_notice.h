#pragma once
// The blocked-site banner over every screen: while the engine has an active service and the
// application is in the foreground, the blocked-site list is polled, the gate picks at most one new
// event per poll (a host at most once per 600 s), and the banner shows it for 6 s.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "services/split_routing/split_blocked_sites.h"
#include "widgets/element.h"
#include "widgets/key.h"

namespace quelvo {

inline constexpr std::chrono::seconds kBlockedNoticeInterval{3};
inline constexpr std::chrono::seconds kBlockedNoticeHostQuiet{600};
inline constexpr std::chrono::seconds kBlockedBannerShown{6};
inline constexpr double kBlockedBannerMaxWidth = 520;

// Decides which event, if any, deserves the banner. The first non-empty history is a baseline
// (never announced); an empty first history makes 0 the baseline.
class BlockedSiteNoticeGate {
 public:
  std::optional<BlockedSite> next(const std::vector<BlockedSite>& sites);

  int64_t lastSeq = -1;
  std::map<std::string, WallTime> lastShownAt;
};

Widget MakeBlockedSiteNotice(Widget child, const GlobalKey* navigatorKey,
                             Duration interval = kBlockedNoticeInterval);

struct BlockedSiteBannerOptions {
  BlockedSite site;
  std::function<void()> onOpen;
  std::function<void()> onClose;
};
// View key "blocked-site-banner-" + seq, so a new event replaces the old banner with a fresh fade.
Widget BlockedSiteBanner(BlockedSiteBannerOptions options);

}  // namespace quelvo
