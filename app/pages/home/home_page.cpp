/*
 * Sets the page's state up and takes it down: the engine is chosen first because modules reach it
 * through engine(), then the lifecycle and the daemon watch start, and dispose stops those two in
 * reverse order.
 */
#include "pages/home/home_page.h"

#include "pages/home/home_page_state.h"
#include "pages/home/view/home_view.h"
#include "widgets/basic.h"

namespace quelvo {

std::unique_ptr<StateBase> HomePage::createState() const {
  return std::make_unique<HomePageState>();
}

Widget MakeHomePage(HomePageOptions options) { return make<HomePage>(std::move(options)); }

HomePageState::HomePageState() = default;
HomePageState::~HomePageState() = default;

void HomePageState::initState() {
  engine_ = widget().options().engine;
  if (!engine_) engine_ = std::make_shared<MyVpnHomeEngine>();
  choice_.setCatalogLoader(widget().options().protocolCatalogLoader);
  lifecycle_.initState();
  daemon_.start();
}

void HomePageState::dispose() {
  daemon_.stop();
  lifecycle_.dispose();
}

Widget HomePageState::build(BuildContext&) { return MakeHomeView(this); }

// Runs fn even while unmounted, so its model changes are kept; only the request for a new frame is
// left out.
void HomePageState::rebuild(const std::function<void()>& fn) {
  ++rebuilds_;
  if (mounted()) {
    setState(fn);
  } else if (fn) {
    fn();
  }
}

VpnAutoResume& HomePageState::_autoResume() { return resume_._autoResume(); }

}  // namespace quelvo
