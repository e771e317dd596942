#pragma once
// The panels of the server settings page that are not operations: the guest banner, the share
// row, the share load card's way to buy another VPN, the split exit panel, the tier badges of the
// header and the note on a received speed limit. Neighbours the page cannot reach yet stand
// behind seams in their inert forms; the sharing pages are found by route, and the banner's
// sharing button and the share row leave the page while those are not registered.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/share_load.h"
#include "models/speed_limit.h"
#include "pages/settings/server_settings_page.h"
#include "pages/settings/settings_seams.h"  // kSharingPageRoute
#include "services/my_api/data_or_failure.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "utils/seam.h"
#include "widgets/element.h"
#include "widgets/split/split_exit_notices.h"

namespace quelvo {

struct ServerSettingsPanelSeams : SeamTable {
  // IncomingSpeedLimits::of for a share id and service id: none until received limits exist here.
  Seam<std::optional<SpeedLimitValue>(int64_t, std::string)> incomingSpeedLimit;
  // The share load card with its buy action: nothing until the card exists here.
  Seam<Widget(ShareLoad, std::function<void()>)> shareLoadCard;
  Seam<Task<DataOrFailure<ShareLoad>>(std::string)> getServiceShareLoad;

  ServerSettingsPanelSeams();
  static void resetForTest();
};
ServerSettingsPanelSeams& serverSettingsPanelSeams();

// A pure guest's banner: whose VPN it is, a received speed limit, the way to the sharing page.
Widget GuestBanner(BuildContext& context, const ActiveService& service);
// The row that opens the page to share this VPN (null without that page).
Widget ShareVpnRow(BuildContext& context, ActiveServicePtr service);
// The change-location page without a service, to buy another VPN.
void buyMoreVpn(BuildContext& context);
// A speed limit put on a received VPN by its owner or (company) by a company.
Widget ReceivedSpeedLimitNote(const SpeedLimitValue& limit, bool company, Key key = {});

// Row 1: an external server's address (or location) as a title, else the flag and place text.
Widget ServerPlaceLine(const ActiveService& service);
// The restart status line: its text (with the cooldown's countdown) and colour.
std::string restartStatusText(RestartUi ui, const std::optional<int64_t>& cooldownSeconds);
Color restartStatusColor(RestartUi ui);

// The tier badge rows of the header (external; shared with its hint).
Widget ExternalBadgeRow(const ActiveService& service);
Widget SharedBadgeRow(const ActiveService& service);

// The service is the exit of an automatic pair whose entry is listed on its own (by the cached
// services of the current account revision).
bool autoPairExitWithEntryRow(const ActiveService& service);

// The split exit panel of a service whose split exit is down, with the page's steps.
Widget ServerSplitExitPanel(BuildContext& context, const ActiveService& service,
                            std::vector<SplitExitStep> steps);

}  // namespace quelvo
