#pragma once
// The one page where a location is chosen: moving a service to another city (change-location
// mode, `service` given), switching the trial's exit (`nopaySource` given), or choosing where a
// new service is bought (neither given).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/best_location/location_rtt_label.h"
#include "features/best_location/picker_rtt_refresher.h"
#include "models/active_service.h"
#include "models/checkout_orders.h"
#include "models/free_vpn_capabilities.h"
#include "models/recurring_subscription.h"
#include "models/ru_closed_alternative.h"
#include "models/shared_capacity.h"
#include "models/vpn_package_model.h"
#include "models/vpn_protocol_type.h"
#include "pages/change_location/order_plan.h"
#include "pages/purchase/subscription_page.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "utils/seam.h"
#include "widgets/checkout/ru_closed_flow.h"
#include "widgets/checkout/shared_capacity_sheet.h"
#include "widgets/element.h"

namespace quelvo {

// The trial's own location source: its exits, the current one, and how a chosen exit is applied.
class NopayLocationSource {
 public:
  virtual ~NopayLocationSource() = default;
  virtual std::vector<VpnCountry> countries() const = 0;
  virtual std::optional<std::string> currentId() const = 0;
  // The exit package of a selection (the current exit when the city holds it).
  virtual std::optional<std::string> exitOf(const VpnCountry& country,
                                            const std::optional<VpnCity>& city) const = 0;
  // `context` is the calling page's (for a dialog, and whether it is still shown); `tap` the wire
  // name of the tap reported.
  virtual Task<bool> apply(std::string exitId, BuildContext& context,
                           std::string tap = "apply_location") = 0;
  virtual std::string failureMessage() const = 0;
  virtual std::optional<std::string> hint() const { return std::nullopt; }
  virtual bool canFindBest() const { return false; }
  // A row's round-trip label, and the probe the picker refreshes those labels with.
  virtual Widget rttLabel(const VpnCountry& country, const std::optional<VpnCity>& city) const {
    return LocationRttLabel::forLocation(country, city);
  }
  virtual ProbeFactory rttProbe() const { return PickerRttRefresher::stockProbe(); }
};

class ChangeLocationPage : public StatefulWidget {
 public:
  explicit ChangeLocationPage(ChangeLocationArgs a) : args(std::move(a)) {}
  ChangeLocationArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "ChangeLocationPage"; }

  // The text shown under the button for a failed move.
  static std::string moveFailureText(const std::optional<std::string>& message,
                                     const std::optional<std::string>& code);
  // The free-tariff entry may show with these arguments.
  static bool freeEntryAllowed(const ChangeLocationArgs& args);
};
Widget MakeChangeLocationPage(ChangeLocationArgs args);

class PageRegistry;
// The catalogue under its own route and as the page that adds a new server.
void installChangeLocationPages(PageRegistry& pages);

using MoveRequest = std::function<Task<DataOrFailure<Nothing>>(bool acceptClosed)>;

// How a request through the closed-location dialog ended: its result, or an alternative the user
// chose instead; neither when the dialog was dismissed.
using RuClosedOutcome = RuClosedOutcomeOf<Nothing>;
using ProtocolAfterMove = std::function<std::optional<VPNProtocolType>(const ActiveService&)>;

// The neighbours the page reaches. A move refused for a location closed from Russia asks through
// the closed-location dialog (shown over the page's context) before a second request.
struct ChangeLocationSeams {
  Seam<Task<RuClosedOutcome>(BuildContext* context, MoveRequest request)> requestAskingRuClosed;
  Seam<Task<void>(std::string serviceId, ProtocolAfterMove resolver)> reconnectIfActive;
  Seam<Task<void>(std::string serviceId)> saveConfigStartTime;
  Seam<Task<void>(std::string serviceId, std::function<bool()> isCurrent)> invalidateProfile;
  Seam<Task<void>(std::string serviceId)> invalidateServices;
  // The split intent sent with a new order (true: the backend took it).
  Seam<Task<bool>(AccountRequestScope scope, SplitIntentRequest intent,
                  std::function<bool()> isCurrent)>
      setSplitIntent;
  // The sheet shown when a shared slot order is refused for capacity.
  Seam<Task<SharedCapacityChoice>(BuildContext* context, SharedCapacityAnswer answer)>
      showSharedCapacitySheet;
  // The trial's own best-location page; true when it applied a location.
  Seam<Task<bool>(BuildContext& context, std::shared_ptr<NopayLocationSource> source)>
      nopayBestLocation;
};
ChangeLocationSeams& changeLocationSeams();

}  // namespace quelvo
