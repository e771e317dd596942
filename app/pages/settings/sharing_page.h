#pragma once
// Sharing both ways: the people the user shares with and the open invites (with share load,
// speed limits and the guest protocol lock), and the shares granted to the user with the owners'
// caps, leaving one or pasting an invitation.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "models/active_service.h"
#include "pages/settings/settings_seams.h"  // kSharingPageRoute
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

// Pushes the page under its route, or goes back to the one already open; nothing while the route
// has no page.
void openSharingPage(BuildContext& context, SharingPageArgs args);

class SharingPage : public StatefulWidget {
 public:
  explicit SharingPage(SharingPageArgs a) : args(std::move(a)) {}
  SharingPageArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "SharingPage"; }
};
Widget MakeSharingPage(SharingPageArgs args);

// An invite's time left: "—" without expiry, "0" when past, whole minutes below an hour, else
// whole hours, each with its short unit.
std::string sharingRemaining(std::optional<std::chrono::system_clock::time_point> expiresAt,
                             std::chrono::system_clock::time_point now);
// "guest_protocol_lock_" and the page service's id, else the first owned service's, else
// "account".
std::string sharingGuestProtocolLockKey(const ActiveServicePtr& pageService,
                                        const ActiveServiceList& owned);
// The share token a pasted text carries: an app link "quelvovpn://s/<token>", "share_token=" and
// a token, or a bare token (trimmed); none otherwise.
std::optional<std::string> sharingTokenFromText(std::string_view text);

}  // namespace quelvo
