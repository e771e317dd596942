/*
 * Decides whether the fixer's card fills home's card slot and wires its buttons. The builder rules
 * out pages, accounts and services that cannot use the fixer, asks the trigger for a reason, and
 * lets the offer function turn reason and tunnel state into a card or nothing.
 */
#include "pages/home/view/autofix_home_card.h"

#include "features/autofix/autofix_card.h"
#include "features/autofix/autofix_events.h"
#include "pages/home/autofix_seams.h"
#include "pages/home/home_page_state.h"
#include "pages/home/view/home_view_seams.h"
#include "services/my_api/my_api.h"
#include "utils/page_registry.h"
#include "widgets/home/sheet/vpn_sheet.h"

namespace quelvo {

std::optional<AutofixCardOffer> autofixCardOffer(const ActiveService& service,
                                                 std::optional<AutofixTriggerReason> reason,
                                                 bool tunnelUp) {
  if (!reason) return std::nullopt;
  switch (*reason) {
    case AutofixTriggerReason::connectFailed:
      return AutofixCardOffer{.connectFailure = true, .fromServer = false};
    case AutofixTriggerReason::server:
      // A server reason backed by connectFailed is offered even with the tunnel down. Without that
      // it falls through to the dead-tunnel test: tunnel up and dead in this session gives
      // connectFailure false and fromServer true, otherwise there is no card.
      if (service.connectionHealth &&
          service.connectionHealth->reason == ConnectionHealthReason::connectFailed) {
        return AutofixCardOffer{.connectFailure = true, .fromServer = true};
      }
      break;
    case AutofixTriggerReason::tunnelDead:
      break;
  }
  // A tunnel that carries nothing is only worth a card while it is up in this connection.
  if (!tunnelUp || !AutofixTrigger::of(service.id).deadInSession()) return std::nullopt;
  return AutofixCardOffer{.connectFailure = false,
                          .fromServer = *reason == AutofixTriggerReason::server};
}

Widget AutofixHomeCard(const HomeCardArgs& args) {
  // An empty Widget stands for no card throughout, also when no page state was passed.
  HomePageState* home = args.home;
  // The fixer's page must exist for its card to be offered.
  if (!home || !MyAPI::auth() || !pages().has(kAutofixPageRoute)) return Widget();
  const ActiveServicePtr service = home->model().selection._selectedService;
  if (!service || service->isGuest() || service->isExternal() || service->id.empty()) {
    return Widget();
  }
  if (home->_operationCardKey(*service)) return Widget();
  const bool tunnelUp = home->model().connect.connectState == ConnectState::connect;
  const auto offer = autofixCardOffer(*service, AutofixTrigger::reasonFor(*service), tunnelUp);
  if (!offer) return Widget();
  const std::string id = service->id;
  // The callbacks can run after this build, so they carry copies of alive and the id and test the
  // page before using home.
  const Alive alive = home->alive();
  const bool fromServer = offer->fromServer;
  return AutofixCard({.key = Key("autofix-card-" + id),
                      .connectFailure = offer->connectFailure,
                      .onFix =
                          [home, alive] {
                            if (alive && home->mounted())
                              spawn(home->_openAutofix("card"), "autofix card");
                          },
                      .onDismiss =
                          [home, alive, id] {
                            // The dismissal is recorded by service id even if the page is gone;
                            // only clearing the notice needs the page.
                            if (!id.empty()) AutofixTrigger::dismiss(id);
                            if (alive && home->mounted()) home->_clearTunnelHealthSnackBar();
                          },
                      .onShown = [id, fromServer] { AutofixEvents::cardShownOnce(id, fromServer); },
                      .compact = args.compact});
}

void installAutofixHomeCard() { homeViewSeams().autofixCard.install(AutofixHomeCard); }

}  // namespace quelvo
