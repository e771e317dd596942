#pragma once
// Small views beside services and protocols: the kill-switch banner, the no-IPv6 and premium
// badges, the caption under the selected service, the shared-VPN speed-limit line and the home
// app bar.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "models/active_service.h"
#include "widgets/element.h"
#include "widgets/home/status/free_tariff_view.h"

namespace quelvo {

Widget KillSwitchBlockedBanner();
Widget NoIpv6Badge();
// The pill under the premium protocol's label, and the compact form of the settings tiles.
Widget KestrixBadge(bool compact = false);

struct ServiceCaption {
  std::string text;
  Color color;
  std::string key;  // "free-caption-ended", "free-caption-paused" or empty
};
ServiceCaption serviceConnectionCaption(const ActiveService& service,
                                        const std::optional<FreeCapabilitiesView>& caps);
Widget ServiceConnectionCaption(const ActiveService& service,
                                const std::optional<FreeCapabilitiesView>& caps);

// The incoming speed limits of shares (none until sharing lands).
struct SharedSpeedLimitSeams {
  std::function<void()> refresh;
  // The limit's text for a share and service, none without a limit.
  std::function<std::optional<std::string>(int64_t shareId, const std::string& serviceId)> of;
  ChangeNotifier changed;
};
SharedSpeedLimitSeams& sharedSpeedLimitSeams();

Widget MakeSharedVpnSpeedLimitLine(int64_t shareId, std::string serviceId);

struct PrimaryAppBarOptions {
  Key key;
  Color background = Colors::transparent;
  Widget leading;
  Widgets actions;
  std::function<void()> onTap;  // taps no child takes
};
inline constexpr double kPrimaryAppBarHeight = 56;
Widget PrimaryAppBar(PrimaryAppBarOptions options);

}  // namespace quelvo
