#include "pages/home/home_page.h"

#include "pages/home/home_page_state.h"
#include "widgets/basic.h"

namespace quelvo {

constexpr auto kDisconnectWaitRounds = 30;

std::unique_ptr<StateBase> HomePage::createState() const {
  return std::make_unique<HomePageState>();
}

Widget MakeHomePage(HomePageOptions options) { return make<HomePage>(std::move(options)); }

HomePageState::HomePageState() = default;
HomePageState::~HomePageState() = default;

void HomePageState::initState() {
  engine_ = widget().options().engine;
  if (!engine_) engine_ = std::make_shared<MyVpnHomeEngine>();
  lifecycle_.initState();
}

void HomePageState::dispose() { lifecycle_.dispose(); }

Widget HomePageState::build(BuildContext&) { return SizedBox(0, 0); }

void HomePageState::rebuild(const std::function<void()>& fn) {
  ++rebuilds_;
  if (mounted()) {
    setState(fn);
  } else if (fn) {
    fn();
  }
}

void HomePageState::setConnectState(ConnectState state) {
  auto& c = model_.connect;
  if (state == ConnectState::connecting || state == ConnectState::disconnecting) {
    if (!c._connectingSince) c._connectingSince = scheduler().now();
  } else {
    c._connectingSince.reset();
  }
  c.connectState = state;
}

void HomePageState::_setHomeError(std::optional<std::string> text, HomeErrorOriginPtr origin) {
  auto& e = model_.error;
  if (!text) {
    if (!e._homeError && !e._homeErrorOrigin) return;
    e._homeError.reset();
    e._homeErrorOrigin.reset();
    e._vpnPermissionDenied = false;
    ++e._homeErrorSerial;
    return;
  }
  if (e._homeError != text || e._homeErrorOrigin != origin) ++e._homeErrorSerial;
  e._homeError = std::move(text);
  e._homeErrorOrigin = std::move(origin);
}

Task<void> HomePageState::_waitForDisconnection(DisconnectSource) {
  const Alive alive = this->alive();
  for (int round = 0; round < kDisconnectWaitRounds; ++round) {
    const auto read = engine_->status();
    const TunnelStatus status = co_await read;
    if (!alive || status == TunnelStatus::disconnected) co_return;
    co_await sleep(HomePage::disconnectReleasePollInterval);
    if (!alive) co_return;
  }
}

VpnAutoResume& HomePageState::_autoResume() {
  if (!autoResume_) {
    autoResume_ = std::make_unique<VpnAutoResume>([] { return readyTask(ResumeOutcome::done); });
  }
  return *autoResume_;
}

std::optional<std::string> HomePageState::_selectedServiceIdForOskel() {
  const auto& s = model_.selection._selectedService;
  return s ? std::optional<std::string>(s->id) : std::nullopt;
}

}  // namespace quelvo
