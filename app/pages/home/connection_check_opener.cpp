/*
 * Ties an opened check page to the home state it was opened on, so that its actions lapse once
 * that state has moved on. Opening takes a snapshot of the selection, protocol, account scope and
 * engine generation, and pageArgs turns it into probes, facts and actions for the page to call
 * later. Actions that reach back into home test the snapshot again first: the connect result and
 * the split reading need an unmoved generation, support and autofix do not. Advice returns through
 * guardedAdvice, which hands it to home to switch the protocol, open a page or reconnect.
 */
#include "pages/home/connection_check_opener.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "foundation/json_util.h"
#include "foundation/scrub.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "pages/change_location/change_location_page.h"
#include "pages/home/autofix_owner.h"
#include "pages/home/home_context.h"
#include "pages/home/home_page_state.h"
#include "pages/home/view/home_view_seams.h"
#include "services/assistant_draft.h"
#include "services/my_api/location_split_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "utils/page_registry.h"
#include "widgets/snack_notice.h"

namespace quelvo {
namespace {

// The engine is taken by value so that the coroutine frame keeps it alive while the read is
// suspended, even if home lets go of it meanwhile.
Task<TunnelStatus> readEngineStatus(std::shared_ptr<HomeEngine> engine) {
  const auto reading = engine->readStatus(true, {});
  co_return co_await reading;
}

// Answers nothing once the opening is outdated, so a result left by a later connect is not shown
// as this one's. The resolved service is asked first, and the selected one is the fallback,
// because the two ids can differ.
std::optional<ConnectResult> readConnectResult(const ConnectionCheckOpeningPtr& opening) {
  if (!opening->current()) return std::nullopt;
  const std::string resolvedId = opening->resolved ? opening->resolved->id : "";
  if (auto result = MyVPN::connectionCheckResultFor(resolvedId, opening->checkProtocol)) {
    return result;
  }
  const std::string selectedId = opening->selected ? opening->selected->id : "";
  return MyVPN::connectionCheckResultFor(selectedId, opening->checkProtocol);
}

// Needs the session but not the engine generation, so a connect or stop made since the opening
// does not disable the support action.
void openSupport(const ConnectionCheckOpeningPtr& opening, const std::string& report) {
  if (!opening->sessionCurrent()) return;
  // The report quotes backend and daemon texts: no token or secret goes into the draft.
  assistantDraftSeams().openWithDraft(
      scrubText(tr(connectionCheckSupportIntroKey(report)) + "\n" + report));
}

std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// Both members must match: with id "a1", entry "a1" and others "direct" give true, while entry
// "b2" or any other text in others gives false. An empty id is refused up front, so an opening
// without a service cannot match an entry whose text is empty.
bool splitSendsOthersDirect(const nlohmann::json* config, std::string_view serviceId) {
  if (!config || !config->is_object() || serviceId.empty()) return false;
  const nlohmann::json* entry = jsonMember(*config, "entry_service_id");
  const nlohmann::json* others = jsonMember(*config, "others");
  return entry && !entry->is_null() && jsonText(*entry) == serviceId && others &&
         others->is_string() && others->get<std::string>() == "direct";
}

std::string connectionCheckSupportIntroKey(std::string_view report) {
  constexpr std::string_view kNoVpn = "verdict: noVpnSelected";
  size_t start = 0;
  // The bound includes the size itself, where substr still accepts the position. The last line
  // sets end to the size and start to one past it, which ends the loop; an empty report makes one
  // pass over an empty line.
  while (start <= report.size()) {
    size_t end = report.find('\n', start);
    if (end == std::string_view::npos) end = report.size();
    std::string_view line = report.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The whole line has to be equal, after one trailing carriage return is cut. The verdict
    // quoted inside a longer line does not select the other intro.
    if (line == kNoVpn) return "connection_check_support_intro_no_vpn";
    start = end + 1;
  }
  return "connection_check_support_intro";
}

std::vector<std::string> expectedExitIps(const ActiveService* selected,
                                         const ActiveService* resolved) {
  std::vector<std::string> out;
  auto add = [&out](const std::optional<std::string>& address) {
    if (!address) return;
    std::string text = trimText(*address);
    if (text.empty() || std::find(out.begin(), out.end(), text) != out.end()) return;
    out.push_back(std::move(text));
  };
  for (const ActiveService* service : {selected, resolved}) {
    if (!service) continue;
    add(service->ipv4);
    add(service->ipv6);
  }
  return out;
}

bool connectionCheckAvailable() { return pages().has(kConnectionCheckRoute); }

// ---- the opening record ----

std::shared_ptr<const ConnectionCheckOpening> ConnectionCheckOpening::capture(HomeContext& home) {
  auto o = std::make_shared<ConnectionCheckOpening>(ConnectionCheckOpening{
      .home = &home,
      .alive = home.alive(),
      .engine = home.enginePtr(),
      .scope = MyAPI::captureAccountRequestScope(),
  });
  const HomeModel& m = home.model();
  o->selected = m.selection._selectedService;
  o->protocol = m.connect._selectedProtocol;
  if (o->selected) {
    o->resolved =
        o->engine->resolveSelectedService(o->protocol, o->selected, m.services._services, {});
    // If the engine resolves nothing, the selected service stands in, so resolved is null only
    // when nothing was selected.
    if (!o->resolved) o->resolved = o->selected;
  }
  o->checkProtocol = MyVPN::connectionCheckProtocol(o->resolved.get(), o->protocol);
  // The increment retires the previous opening: if that one holds 4, the model now says 5 and its
  // sessionCurrent turns false. Calling capture therefore has an effect on any page that is still
  // open.
  o->checkSerial = ++home.model().check._connectionCheckSerial;
  o->intent = o->engine->connectGeneration();
  return o;
}

// The alive test must come first. The record holds home as a plain pointer, and a page callback
// can outlive home, so reading the build context before the test could touch a destroyed object.
bool ConnectionCheckOpening::mounted() const { return alive && home->buildContext() != nullptr; }

// The selection is compared by pointer, so a reloaded service with the same id counts as a change.
// The record's own reference keeps the old object alive, which means a new object cannot turn up
// at the same address and pass as the old one.
bool ConnectionCheckOpening::sessionCurrent() const {
  if (!mounted() || !scope.isCurrentNativeSession()) return false;
  const HomeModel& m = home->model();
  return m.check._connectionCheckSerial == checkSerial &&
         m.selection._selectedService == selected && m.connect._selectedProtocol == protocol;
}

bool ConnectionCheckOpening::current() const {
  return sessionCurrent() && engine->connectGeneration() == intent;
}

std::string ConnectionCheckOpening::serviceId() const {
  if (resolved) return resolved->id;
  if (selected) return selected->id;
  return "";
}

// ---- the page ----

ConnectionCheckPageArgs ConnectionCheckOpener::pageArgs(const ConnectionCheckOpeningPtr& opening,
                                                        bool kestrixOffered) {
  const ActiveService* selected = opening->selected.get();
  const ActiveService* resolved = opening->resolved.get();
  const bool kestrix = opening->checkProtocol == VPNProtocolType::quelvoKestrix;
  ConnectionCheckPageArgs a;
  // This probe captures the engine and not the opening, so it has no currency check and goes on
  // reading the status after the opening is outdated.
  a.probes.status = [engine = opening->engine] { return readEngineStatus(engine); };
  // The route and adapter probes are set for this protocol alone; for another one they keep their
  // default, and the page has to cope with that.
  if (kestrix) {
    a.probes.routesCaptured = KestrixVPNProtocol::routesCaptured;
    a.probes.tunnelAdapter = KestrixVPNProtocol::tunnelAdapterState;
  }
  a.probes.splitOthersDirect = [opening] { return splitProbe(opening); };
  a.kestrixOffered = kestrixOffered;
  a.usingKestrix = kestrix;
  a.relayEnabled = (resolved && resolved->relayEnabled) || (selected && selected->relayEnabled);
  a.readConnectResult = [opening] { return readConnectResult(opening); };
  a.vpnSelected = selected != nullptr;
  // changeLocation refuses a shared VPN as well, so the offer and the action have to be kept in
  // step.
  a.locationChangeOffered = selected && !selected->isSharedVpn();
  a.protocol = std::string(memberName(opening->checkProtocol));
  a.serviceId = opening->serviceId();
  a.location = selected ? selected->location : "";
  a.expectedExitIps = expectedExitIps(selected, resolved);
  a.onAdvice = [opening](ConnectionCheckAdvice advice) { return guardedAdvice(opening, advice); };
  // The action is set only when the autofix can apply: a selected service that is neither guest
  // nor external, and a registered page. The session is tested again on the click, because the
  // selection may have changed while the page was open.
  if (selected && !selected->isGuest() && !selected->isExternal() &&
      pages().has(kAutofixPageRoute)) {
    a.openAutofix = [opening] {
      if (!opening->sessionCurrent()) return;
      spawn(opening->home->_openAutofix("connection_check"), "autofix from the check");
    };
  }
  a.openSupport = [opening](std::string report) { openSupport(opening, report); };
  return a;
}

Task<void> ConnectionCheckOpener::_openConnectionCheck(std::vector<VPNProtocolType> available) {
  auto* context = static_cast<BuildContext*>(ctx_.buildContext());
  // Leaving before the capture matters: without a build context no page can be pushed, and taking
  // a serial anyway would retire a page that is already open.
  if (!context) co_return;
  const auto opening = ConnectionCheckOpening::capture(ctx_);
  const bool kestrixOffered = std::find(available.begin(), available.end(),
                                        VPNProtocolType::quelvoKestrix) != available.end();
  auto pushed = pages().open(*context, kConnectionCheckRoute, pageArgs(opening, kestrixOffered));
  (void)co_await pushed;
}

Task<bool> ConnectionCheckOpener::splitProbe(ConnectionCheckOpeningPtr opening) {
  if (!opening->current()) co_return false;
  // The request runs under the account scope of the opening and gets a check that tells it when
  // the opening has been overtaken.
  const auto read = LocationSplitApi::locationSplitRequest(
      "", opening->scope, [opening] { return opening->current(); });
  std::optional<nlohmann::json> envelope;
  std::exception_ptr failure;
  try {
    envelope.emplace(co_await read);
  } catch (...) {
    // Kept instead of rethrown here, so that the currency test below comes first for a failed read
    // just as for a successful one.
    failure = std::current_exception();
  }
  // A superseded opening answers false, also when its read was cut off; a failed read of a
  // current one fails the probe, and the check reports that.
  if (!opening->current()) co_return false;
  if (failure) std::rethrow_exception(failure);
  // The pointer leads into the envelope, so the envelope must outlive both calls below. It holds a
  // value at this point, since a failed read has already been rethrown.
  const nlohmann::json* config = jsonMember(*envelope, "data");
  const std::string resolvedId = opening->resolved ? opening->resolved->id : "";
  const std::string selectedId = opening->selected ? opening->selected->id : "";
  co_return splitSendsOthersDirect(config, resolvedId) ||
      splitSendsOthersDirect(config, selectedId);
}

// ---- the advice ----

Task<void> ConnectionCheckOpener::guardedAdvice(ConnectionCheckOpeningPtr opening,
                                                ConnectionCheckAdvice advice) {
  // Reconnect cannot use current(): it leaves the engine generation out and compares ids where
  // sessionCurrent compares objects. If the selected "a1" was replaced by a fresh "a1",
  // sessionCurrent is false but the vpn flag here is true.
  if (advice == ConnectionCheckAdvice::reconnect) {
    const bool mounted = opening->mounted();
    const bool session = opening->scope.isCurrentNativeSession();
    // These three need the home model, so they stay false unless home is mounted. The conditions
    // are gathered one by one, rather than in a single test, so that a refusal can trace which of
    // them failed.
    bool check = false;
    bool vpn = false;
    bool protocol = false;
    if (mounted) {
      const HomeModel& m = opening->home->model();
      const auto& now = m.selection._selectedService;
      check = m.check._connectionCheckSerial == opening->checkSerial;
      // No selection then and none now also counts as equal; checkReconnect then ends by itself
      // with a trace.
      vpn = (now ? std::optional<std::string>(now->id) : std::nullopt) ==
            (opening->selected ? std::optional<std::string>(opening->selected->id) : std::nullopt);
      protocol = m.connect._selectedProtocol == opening->protocol;
    }
    if (!(mounted && session && check && vpn && protocol)) {
      opening->engine->trace("check reconnect: refused, mounted=" + flag(mounted) +
                             " session=" + flag(session) + " check=" + flag(check) +
                             " vpn=" + flag(vpn) + " protocol=" + flag(protocol));
      co_return;
    }
  } else if (!opening->current()) {
    co_return;
  }
  const auto applying = opening->home->_applyConnectionCheckAdvice(advice);
  co_await applying;
}

Task<void> ConnectionCheckOpener::_applyConnectionCheckAdvice(ConnectionCheckAdvice advice) {
  HomeContext* home = &ctx_;
  if (!home->buildContext()) co_return;
  switch (advice) {
    // These kinds have nothing for home to carry out here, so they end without effect. The switch
    // has no default, so a new kind needs its own case.
    case ConnectionCheckAdvice::none:
    case ConnectionCheckAdvice::checkDeviceNetwork:
    case ConnectionCheckAdvice::connect:
    case ConnectionCheckAdvice::contactSupport:
      co_return;
    case ConnectionCheckAdvice::switchToKestrix: {
      const auto switching = home->_switchProtocol(VPNProtocolType::quelvoKestrix);
      co_await switching;
      co_return;
    }
    case ConnectionCheckAdvice::changeLocation: {
      const auto moving = changeLocation(home);
      co_await moving;
      co_return;
    }
    case ConnectionCheckAdvice::reconnect: {
      const auto reconnecting = checkReconnect(home);
      co_await reconnecting;
      co_return;
    }
    case ConnectionCheckAdvice::fixSplitTunneling:
      if (auto* page = dynamic_cast<HomePageState*>(home)) homeViewSeams().openSplitRoutes(page);
      co_return;
    case ConnectionCheckAdvice::chooseVpn: {
      const auto adding = addLocation(home);
      co_await adding;
      co_return;
    }
  }
}

Task<void> ConnectionCheckOpener::changeLocation(HomeContext* home) {
  // Selection and scope are read now and not taken from the opening. The scope is the one stored
  // for this very service, and if it is missing or no longer current the page is not opened.
  const ActiveServicePtr service = home->model().selection._selectedService;
  if (!service || service->isSharedVpn()) co_return;
  const AccountRequestScope* own = home->model().selection._serviceScopes.find(service);
  if (!own || !own->isCurrent()) co_return;
  auto* context = static_cast<BuildContext*>(home->buildContext());
  if (!context) co_return;
  ChangeLocationArgs args;
  args.service = service;
  args.accountScope = *own;
  auto pushed = pages().open(*context, kChangeLocationPageRoute, args);
  (void)co_await pushed;
}

Task<void> ConnectionCheckOpener::addLocation(HomeContext* home) {
  // Adding is meant for an empty services list; with services present, the advice ends here
  // without opening a page. There is no service to take a scope from, so the current account's
  // scope is captured.
  if (!home->model().services._services.empty()) co_return;
  auto* context = static_cast<BuildContext*>(home->buildContext());
  if (!context) co_return;
  ChangeLocationArgs args;
  args.accountScope = MyAPI::captureAccountRequestScope();
  auto pushed = pages().open(*context, kChangeLocationPageRoute, args);
  (void)co_await pushed;
}

// ---- the check reconnect ----

Task<void> ConnectionCheckOpener::checkReconnect(HomeContext* home) {
  const Alive alive = home->alive();
  const std::shared_ptr<HomeEngine> engine = home->enginePtr();
  // Held by shared pointer across the reconnect, because the id is needed afterwards and the
  // selection may have been replaced by then.
  const ActiveServicePtr service = home->model().selection._selectedService;
  if (!service) {
    engine->trace("check reconnect: no selected VPN");
    co_return;
  }
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  // A new owner: any fixer run in progress no longer owns the screen.
  const HomeAutofixOwnerPtr owner =
      HomeAutofixOwner::create(*home, DisconnectSource::checkReconnect);
  const auto run = home->_autofixReconnect(owner, {});
  const std::optional<bool> answer = co_await run;
  // Home may have gone during the run, and answerCheckReconnect takes it by reference, so this
  // test has to stay between the two.
  if (!alive) co_return;
  answerCheckReconnect(*home, service->id, scope, answer);
}

void ConnectionCheckOpener::answerCheckReconnect(HomeContext& home, const std::string& serviceId,
                                                 const AccountRequestScope& scope,
                                                 std::optional<bool> answer) {
  // Traced ahead of the checks, so the log has the result even when no notice is shown.
  home.engine().trace("check reconnect: result=" + (answer ? flag(*answer) : std::string("none")));
  if (!home.buildContext()) return;
  // A plain true or false skips this test and is shown even if another service has been selected
  // since.
  if (!answer) {
    // Without a verdict the notice is only for the account and service it was asked for.
    const auto& now = home.model().selection._selectedService;
    if (!scope.isCurrent() || !now || now->id != serviceId) return;
  }
  // No answer and false both give the failed notice; only true gives the ok one.
  showCheckReconnectResult(home, answer == true);
}

void ConnectionCheckOpener::showCheckReconnectResult(HomeContext& home, bool ok) {
  auto* context = static_cast<BuildContext*>(home.buildContext());
  if (!context) return;
  SnackBarHostState* bars = nearestSnackBars(*context);
  if (!bars) return;
  SnackBarOptions options;
  options.key = Key(kConnectionCheckResultKey);
  options.message = tr(ok ? "connection_check_reconnect_ok" : "connection_check_reconnect_failed");
  bars->show(std::move(options));
}

}  // namespace quelvo
