/*
 * Decides whether a tunnel that went off should come back, and tries to bring it back. The tick
 * turns the connection state into signals for VpnAutoResume, which is given attempt() as its
 * callback and gets a ResumeOutcome: finished, busy, wait or retry. An off that is not marked for
 * resuming is judged first by unexplainedOff(), which either marks it or drops the wish. Both
 * coroutines work on a HomeContext pointer and check again after waits that the page, account and
 * wish they began with still hold.
 */
#include "pages/home/auto_resume_driver.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "foundation/cancellation.h"
#include "localization/text_case.h"
#include "pages/home/home_page.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/daemon_presence.h"
#include "services/my_vpn/stores/vpn_desired_state.h"
#include "services/update/app_updater.h"

namespace quelvo {
namespace {

// Entries are searched for inside the lowercased failure text, so each must be written in lower
// case or it can never match. "Error: DEVICE_LIMIT reached" matches device_limit.
constexpr std::array<std::string_view, 17> kRefusedForGood{
    "vpn_permission_denied",
    "system_extension",
    "local device key unavailable",
    "kestrix_device_key_unavailable",
    "not signed in",
    "cannot create the tunnel interface",
    "device or resource busy",
    "address already in use",
    "device key revoked",
    "device_key_revoked",
    "authorization expired",
    "service_expired",
    "service expired",
    "subscription expired",
    "service_not_active",
    "service_not_found",
    "device_limit",
};

// Compared with the message as it came, case included, unlike the table above.
constexpr std::string_view kNativePolicyHeld = "KESTRIX_NATIVE_POLICY_ACTION_REQUIRED";

// A service without a protocol, or the reverse, is no wish: an attempt needs both.
bool wished() { return VpnDesiredState::serviceId() && VpnDesiredState::protocol(); }

// Someone else owns the tunnel now.
bool ownedElsewhere(HomeContext& ctx) {
  // A state of disconnect is not enough, because the flags can show a connect, switch or
  // configuration change under way while the state still reads off. An open autofix window or an
  // installing update also keeps the resume out.
  const auto& c = ctx.model().connect;
  return c.connectState != ConnectState::disconnect || c._connectInFlight || c._switching ||
         c._waitingForConnection || ctx.engine().configurationApplyCount() >= 1 ||
         ctx.seams().autofixWindowOpen() ||
         AppUpdater::instance().value().phase == UpdatePhase::installing;
}

}  // namespace

// An empty failure matches nothing, so an unknown reason counts as worth another try.
bool HomePage::resumeRefusedForGood(std::string_view failure) {
  const std::string lower = lowerAscii(failure);
  return std::any_of(kRefusedForGood.begin(), kRefusedForGood.end(),
                     [&](std::string_view text) { return lower.find(text) != std::string::npos; });
}

// Built at first use and kept. The callbacks capture the context and its alive token, not the
// driver, so a call after home is gone ends as done, or gives the neutral 0.5, without touching
// the context.
VpnAutoResume& AutoResumeDriver::_autoResume() {
  if (!autoResume_) {
    HomeContext* ctx = &ctx_;
    const Alive alive = ctx_.alive();
    autoResume_ = std::make_unique<VpnAutoResume>(
        [ctx, alive] { return alive ? attempt(ctx) : readyTask(ResumeOutcome::done); },
        [ctx, alive] { return alive ? ctx->seams().resumeRandom() : 0.5; });
  }
  return *autoResume_;
}

void AutoResumeDriver::_autoResumeTick() {
  auto& m = ctx_.model();
  switch (m.connect.connectState) {
    case ConnectState::connect:
      _autoResume().connected();
      m.follow._resumeOffSince.reset();
      return;
    case ConnectState::disconnect:
      if (!wished()) {
        _autoResume().reset();
        m.follow._resumeOffSince.reset();
        return;
      }
      // Set on the first tick that finds the tunnel off and kept by later ones, so it marks the
      // start of the outage.
      if (!m.follow._resumeOffSince) m.follow._resumeOffSince = scheduler().wallNow();
      if (VpnDesiredState::sessionResumeEligible()) {
        _autoResume().request();
      } else {
        spawn(_resumeUnexplainedOff(), "home unexplained off");
      }
      return;
    // A change is in progress; the tick that sees its result will act.
    case ConnectState::connecting:
    case ConnectState::disconnecting:
      return;
  }
}

Task<ResumeOutcome> AutoResumeDriver::_autoResumeAttempt() { return attempt(&ctx_); }

Task<bool> AutoResumeDriver::_resumeUnexplainedOff() { return unexplainedOff(&ctx_); }

// Answers whether the resume may go on. True means the stop is marked for resuming, by someone
// else during the wait or here because the device has no address; false means the wish is dropped
// or the situation has changed.
Task<bool> AutoResumeDriver::unexplainedOff(HomeContext* ctx) {
  const Alive alive = ctx->alive();
  const int64_t revision = MyAPI::accountRevision().value();
  const auto reading = ctx->_readDeviceNetwork();
  const DeviceNetworkReading network = co_await reading;
  if (!alive || MyAPI::accountRevision().value() != revision || !wished()) co_return false;
  if (VpnDesiredState::sessionResumeEligible()) co_return true;
  if (ctx->model().connect.connectState != ConnectState::disconnect) co_return false;
  if (network.kind == DeviceNetwork::noAddress) {
    // The device lost its network: the off is not the customer's.
    VpnDesiredState::setSessionResumeEligible(true);
    co_return true;
  }
  ctx->engine().trace(
      "auto resume: the VPN is off and the app did not stop it -- taken as the customer's, the "
      "wish is dropped");
  // The pending resume is cancelled before the wish is forgotten, so no retry is left scheduled
  // during that wait.
  ctx->_autoResume().reset();
  const auto forgetting = VpnDesiredState::forget("unexplained_off");
  co_await forgetting;
  co_return false;
}

Task<ResumeOutcome> AutoResumeDriver::attempt(HomeContext* ctx) {
  const Alive alive = ctx->alive();
  if (!alive || !MyAPI::auth()) co_return ResumeOutcome::done;
  // Copies of the wish as it stands now; after each wait they show whether the user has asked for
  // something else meanwhile.
  const auto wishId = VpnDesiredState::serviceId();
  const auto wishProtocol = VpnDesiredState::protocol();
  if (!wishId || !wishProtocol) co_return ResumeOutcome::done;
  if (ctx->model().connect.connectState == ConnectState::connect) co_return ResumeOutcome::done;
  if (ownedElsewhere(*ctx)) co_return ResumeOutcome::busy;
  if (!VpnDesiredState::sessionResumeEligible()) {
    const auto checking = unexplainedOff(ctx);
    if (!co_await checking) co_return ResumeOutcome::done;
  }
  const auto surviving = VpnDesiredState::sessionWishSurvivesOutsideStops();
  if (!co_await surviving) co_return ResumeOutcome::done;
  const int64_t revision = MyAPI::accountRevision().value();
  // Compares the service alone; a changed protocol is caught further down, against the selected
  // one.
  const auto sameWish = [&] { return VpnDesiredState::serviceId() == wishId; };
  if (!alive || !sameWish()) co_return ResumeOutcome::done;
  const auto reading = ctx->_readDeviceNetwork();
  const DeviceNetworkReading network = co_await reading;
  if (!alive || MyAPI::accountRevision().value() != revision || !sameWish()) {
    co_return ResumeOutcome::done;
  }
  // The shared pointer keeps the engine alive across the waits below.
  auto engine = ctx->enginePtr();
  if (network.kind != DeviceNetwork::online) {
    engine->trace("auto resume: the device has no network, waiting for it");
    co_return ResumeOutcome::waitForNetwork;
  }
  if (DaemonPresence::instance().missing()) {
    engine->trace("auto resume: the daemon does not answer, waiting for it");
    co_return ResumeOutcome::waitForDaemon;
  }
  // Asked again because another operation may have started during the waits above.
  if (ownedElsewhere(*ctx)) co_return ResumeOutcome::busy;
  // The system's own restore gets no head start here: the engine never sets its flag.
  const ActiveServicePtr selected = ctx->model().selection._selectedService;
  // The resume never changes the selection: if home now shows another service or protocol than the
  // wish, it gives up.
  if (!selected || selected->id != *wishId ||
      ctx->model().connect._selectedProtocol != *wishProtocol ||
      !engine->canConnect(*selected, *wishProtocol)) {
    co_return ResumeOutcome::done;
  }
  // The engine still holds this service, so its real status comes first. A tunnel that is already
  // up is just adopted into the page's state, and one between states is left alone.
  if (engine->activeServiceId() == selected->id) {
    const auto read = engine->status();
    const TunnelStatus status = co_await read;
    if (!alive || MyAPI::accountRevision().value() != revision || !sameWish()) {
      co_return ResumeOutcome::done;
    }
    if (status == TunnelStatus::connected) {
      ctx->rebuild([&] { ctx->setConnectState(ConnectState::connect); });
      co_return ResumeOutcome::done;
    }
    if (status != TunnelStatus::disconnected) co_return ResumeOutcome::busy;
  }
  if (ownedElsewhere(*ctx)) co_return ResumeOutcome::busy;
  engine->trace("auto resume: " + std::string(memberName(*wishProtocol)) + " on " + *wishId +
                ", the app stopped the VPN and the customer did not");
  HomeConnectArgs args;
  args.protocol = *wishProtocol;
  args.silent = true;
  const auto connecting = ctx->_connect(std::move(args));
  co_await connecting;
  if (!alive || !wished() || ctx->model().connect.connectState == ConnectState::connect) {
    co_return ResumeOutcome::done;
  }
  // With no result or no message the text is empty, which leads to a retry below and not to
  // dropping the wish.
  const auto last = engine->lastConnectResult();
  const std::string message = last ? last->message().value_or("") : "";
  if (message.find(kNativePolicyHeld) != std::string::npos) {
    engine->trace("auto resume: native policy state held, clearing it with a stop");
    if (!ownedElsewhere(*ctx)) {
      // A failed stop is ignored, since the retry follows anyway; a cancellation must still get
      // through.
      try {
        const auto stopping = engine->disconnect(DisconnectSource::app);
        co_await stopping;
      } catch (...) {
        rethrowIfCancelled();
      }
    }
    co_return ResumeOutcome::retry;
  }
  if (!HomePage::resumeRefusedForGood(message)) {
    // Still off means the attempt failed and may be repeated; any other state means something else
    // is now working on the tunnel.
    co_return ctx->model().connect.connectState == ConnectState::disconnect ? ResumeOutcome::retry
                                                                            : ResumeOutcome::busy;
  }
  // A lasting refusal is reported as a disconnect by the app, then the wish is dropped, so later
  // ticks find nothing to resume.
  ctx->seams().disconnectedEvent(std::string(wireName(*wishProtocol)), *wishId,
                                 DisconnectSource::app, false);
  const auto forgetting = VpnDesiredState::forget("resume_refused_for_good");
  co_await forgetting;
  co_return ResumeOutcome::done;
}

}  // namespace quelvo
