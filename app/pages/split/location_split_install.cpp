#include "pages/split/location_split_install.h"

#include <optional>

#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "pages/split/location_split_page.h"
#include "pages/split/location_split_seams.h"
#include "services/my_api/my_api.h"
#include "services/split_routing/split_missing_exits.h"
#include "widgets/split/split_exit_home_slot.h"
#include "widgets/split/split_exit_notices.h"

namespace quelvo {

namespace {

constexpr Logger kLog("SPLIT");

// The missing-exit card's "fix" opens the editor; a failed load leaves the card as it was.
Task<std::optional<LocationSplitConfig>> openFromHomeCard(BuildContext* context, ActiveServicePtr) {
  if (!context) co_return std::nullopt;
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  try {
    auto opening = openLocationSplitRoutes(
        *context, [scope] { return scope.isCurrentNativeSession(); }, {}, scope);
    co_return co_await opening;
  } catch (const std::exception&) {
    kLog.info("split editor not opened: {}", describeCurrentException().logLine());
  }
  co_return std::nullopt;
}

}  // namespace

void installLocationSplitNeighbours() {
  LocationSplitSeams& page = locationSplitSeams();
  page.missingDestinations.install(&splitMissingDestinations);
  page.missingExitBanner.install(
      [](int count, std::string entryServiceId, std::function<void()> onChoose) {
        return SplitMissingExitBanner({.count = count,
                                       .onChoose = std::move(onChoose),
                                       .entryServiceId = std::move(entryServiceId)});
      });
  page.exitRulesBanner.install(
      [](ActiveServiceList services, std::function<void(ActiveServicePtr)> onOpen) {
        ActiveServiceList down = downSplitExits(services);
        if (down.empty()) return Widget();
        return SplitExitRulesBanner({.exits = std::move(down),
                                     .services = std::move(services),
                                     .onOpen = [onOpen](const ActiveServicePtr& s) {
                                       if (onOpen) onOpen(s);
                                     }});
      });
  splitExitHomeSeams().openLocationSplitRoutes.install(&openFromHomeCard);
}

}  // namespace quelvo
