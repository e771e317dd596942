// The status design flag's wiring: the account's switch hook feeds it, and the home page rebuilds
// when it changes. Kept beside the home page so the flag itself knows nothing of the page.
#include "pages/home/home_seams.h"
#include "services/my_api/account_info_api.h"
#include "services/my_api/my_api.h"
#include "widgets/home/status/vpn_status_design.h"

namespace quelvo {

void VpnStatusDesignFlag::install() {
  AccountInfoApi::switchHooks().vpnStatusDesign = [](const std::string& word, int64_t revision) {
    if (revision != MyAPI::accountRevision().value()) return;
    applyServerDesign(word);
  };
  // The home page rebuilds when the design changes.
  homeSeams().listenStatusDesign.install(
      [](HomeListener fn) { return design().addListener(std::move(fn)); });
}

}  // namespace quelvo
