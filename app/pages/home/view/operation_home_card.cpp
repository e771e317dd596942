/*
 * Builds the home card and the row notice for a service operation and plugs both into home's
 * seams. The visibility test and the card builder derive the same key from the selected service,
 * and the card's dismiss callback carries that key. The installer has to run before home can reach
 * these views through the seams.
 */
#include "pages/home/view/operation_home_card.h"

#include "pages/home/home_page_state.h"
#include "pages/home/home_seams.h"
#include "pages/home/view/home_view_seams.h"
#include "services/home_card_dismissals.h"
#include "services/my_api/my_api.h"
#include "widgets/home/sheet/vpn_sheet.h"
#include "widgets/service_operation/operation_cards.h"
#include "widgets/service_operation/operation_widgets.h"

namespace quelvo {

bool showOperationCard(HomePageState& home) {
  if (!MyAPI::auth()) return false;
  const ActiveServicePtr service = home.model().selection._selectedService;
  if (!service) return false;
  const auto key = home._operationCardKey(*service);
  return key && !HomeCardDismissals::instance().isDismissed(*key);
}

Widget OperationHomeCard(const HomeCardArgs& args) {
  HomePageState* home = args.home;
  if (!home || !showOperationCard(*home)) return Widget();
  // showOperationCard has just found both a service and a key for it, so the service is
  // dereferenced below without another check.
  const ActiveServicePtr service = home->model().selection._selectedService;
  const auto key = home->_operationCardKey(*service);
  // Null while no snapshot is stored for this service; revision and owner then keep the defaults
  // of the options.
  const OperationSnapshot* snapshot = home->model().selection._operationSnapshots.find(service);
  OperationCardOptions options{.key = Key("operation-card-" + service->id),
                               .service = service,
                               .onDismiss = [key] { _dismissHomeCard(key); },
                               .compact = args.compact};
  if (snapshot) {
    options.revision = snapshot->revision;
    options.owner = snapshot->owner;
  }
  return OperationCard(std::move(options));
}

void installOperationHomeViews() {
  homeSeams().operationCardKey.install(
      [](const ActiveService& service) { return operationCardKey(service); });
  HomeViewSeams& view = homeViewSeams();
  view.operationRowNotice.install(
      [](ActiveServicePtr service, std::optional<OperationSnapshot> snapshot) {
        // The key contains the service id, so notices under different rows stay distinct.
        OperationRowNoticeOptions options{.key = Key("operation-row-notice-" + service->id),
                                          .service = service};
        if (snapshot) {
          options.revision = snapshot->revision;
          options.owner = snapshot->owner;
        }
        return OperationRowNotice(std::move(options));
      });
  view.operationCard.install(OperationHomeCard);
}

}  // namespace quelvo
