// Hand-overs: everything held is written out before exit, an account change and leaving the screen.
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/client_diagnostics_state.h"

namespace quelvo {

using namespace diagnostics_detail;

namespace {

void handOverCommon() {
  ClientDiagnostics::_sweepInFlight(true);
  ClientDiagnostics::flushRequestRollup(true);
  ClientDiagnostics::flushFailureSeries(true);
  ClientDiagnostics::flushInteractionCounts();
}

}  // namespace

Task<void> ClientDiagnostics::handOverBeforeExit() {
  handOverCommon();
  co_await TrialOfferAnalytics::flushNow(std::chrono::seconds(2));
}

Task<void> ClientDiagnostics::handOverBeforeAccountChange(Duration timeout) {
  handOverCommon();
  co_await TrialOfferAnalytics::flushNow(timeout);
}

void ClientDiagnostics::_leavingScreen() {
  if (st().observers.observeLeavingScreen) st().observers.observeLeavingScreen();
  handOverCommon();
  spawn(TrialOfferAnalytics::flushNow(), "diagnostics leaving screen");
}

}  // namespace quelvo
