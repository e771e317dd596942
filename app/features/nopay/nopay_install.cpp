#include "features/nopay/nopay_install.h"

#include <string>
#include <string_view>

#include "features/nopay/boot/nopay_boot.h"
#include "features/nopay/checkout/nopay_binding.h"
#include "features/nopay/events/nopay_events.h"
#include "features/nopay/events/nopay_test_cart.h"
#include "features/nopay/home/nopay_test_cart_link.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_vpn/vpn_neighbours.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

namespace {

nlohmann::ordered_json nopayInstallCorrelation(std::string_view name) {
  const NopayJson props = NopayCorrelation::propsFor(name);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // The order of `props`: attempt, trial, mode.
  for (const char* key : {"nopay_attempt_id", "nopay_trial_id", "nopay_mode"}) {
    if (props.contains(key)) out[key] = props[key];
  }
  return out;
}

}  // namespace

void installNopayNeighbours() {
  startupSeams().installNopayBoot.install(&NopayBoot::install);
  // Sign-in requests of the main client carry the trial's binding headers once the boot fills
  // its slot; until then they pass unchanged.
  NopayAuthBinding::install();
  NopayTestCartLink::install();
  vpnNeighbours().nopayPropsFor.install(
      [](const std::string& name) { return nopayInstallCorrelation(name); });
  TrialOfferAnalytics::setAuthCorrelation(
      [](const std::string& name) { return nopayInstallCorrelation(name); });
  auto& observers = ClientDiagnostics::observers();
  observers.correlation = [](std::string_view name) { return nopayInstallCorrelation(name); };
  observers.observeEvent = [](std::string_view name, const nlohmann::ordered_json& props) {
    if (!NopayCheckoutBridge::sink()) return;  // no checkout of a tested route runs
    NopayCheckoutBridge::observe(name, NopayJson(props));
  };
}

}  // namespace quelvo
