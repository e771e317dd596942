/*
 * Forwards home's company events to the one BusinessState instance, looked up at each call, and
 * hands home's listeners to it.
 */
#include "composition/home_business_wiring.h"

#include <string>
#include <vector>

#include "features/business/business_state.h"
#include "pages/home/home_seams.h"

namespace quelvo {

void installHomeBusinessNeighbours() {
  HomeSeams& home = homeSeams();
  home.businessStart.install([] { BusinessState::instance().start(); });
  home.businessResumed.install([] { BusinessState::instance().resumed(); });
  // The refresh is a task; spawning it lets home's synchronous call return without waiting for the
  // result.
  home.businessRefresh.install(
      [] { spawn(BusinessState::instance().refresh(), "company refresh"); });
  home.businessCorporateServicesSeen.install(
      [](std::vector<std::string> ids) { BusinessState::instance().corporateServicesSeen(ids); });
  home.listenBusinessState.install([](HomeListener listener) {
    return BusinessState::instance().addListener(std::move(listener));
  });
}

}  // namespace quelvo
