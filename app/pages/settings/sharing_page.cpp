/*
 * Drives the sharing screen: it lists shares given out and received, and handles cancelling,
 * revoking, leaving, speed limits, the guest protocol lock and pasted invitations. _load is the
 * centre: it fills the lists, then reads the lock switch, whose key can depend on the owned VPNs,
 * and last probes speed limits, which needs the outgoing shares. Actions are coroutines that wait
 * on dialogs, pages and backend calls, so they check that the state still exists before touching
 * it again. _busyId admits one cancel, revoke or leave at a time, and two generation counters keep
 * overtaken loads and toggles from changing the screen.
 */
#include "pages/settings/sharing_page.h"

#include <algorithm>
#include <any>

#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "pages/settings/server_settings_page.h"
#include "pages/settings/server_settings_panels.h"
#include "pages/settings/sharing_page_state.h"
#include "services/incoming_speed_limits.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/share_request.h"
#include "services/page_route_args.h"
#include "services/prefs/prefs.h"
#include "services/share_links.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/app_action_events.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/app_icons.h"
#include "widgets/bottom_sheet.h"
#include "widgets/controls.h"
#include "widgets/dialogs/confirm_dialog_kinds.h"
#include "widgets/speed_limit/speed_limit_texts.h"
#include "widgets/text.h"
#include "widgets/text_field.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

namespace {

// A share's event: its id under `idKey`, its scope and, where it has one, its service.
void sendSharingEvent(const char* event, const char* idKey, int64_t id, ShareScope scope,
                      const std::optional<std::string>& serviceId = std::nullopt) {
  AppActionEvents::Props props = {{idKey, id}, {"scope", std::string(shareScopeName(scope))}};
  // The key is left out altogether when there is no service, so an account-wide share sends just
  // its id and scope.
  if (serviceId) props["service_id"] = *serviceId;
  AppActionEvents::send(event, std::move(props));
}

}  // namespace

// Time left until `expiresAt`, in whole units rounded down: 30 seconds gives 0 minutes, 59 min 59
// s gives 59 minutes, 125 minutes gives 125 / 60 = 2 hours. Hours are the largest unit, so three
// days read as 72 hours. A missing expiry is a dash, and one at or before `now` is a bare "0"
// without a unit.
std::string sharingRemaining(std::optional<std::chrono::system_clock::time_point> expiresAt,
                             std::chrono::system_clock::time_point now) {
  if (!expiresAt) return "—";
  if (*expiresAt <= now) return "0";
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(*expiresAt - now).count();
  if (minutes < 60) return std::to_string(minutes) + " " + tr("sharing_minutes_short");
  return std::to_string(minutes / 60) + " " + tr("sharing_hours_short");
}

// Preference key for the lock switch: the page's own service first, else the first non-null owned
// one, else a fixed account key. A page for service "42" gives "guest_protocol_lock_42".
// _lockServiceId picks in the same order, and the two must stay in step, or the stored switch and
// the backend's lock would belong to different VPNs.
std::string sharingGuestProtocolLockKey(const ActiveServicePtr& pageService,
                                        const ActiveServiceList& owned) {
  if (pageService) return "guest_protocol_lock_" + pageService->id;
  for (const ActiveServicePtr& s : owned)
    if (s) return "guest_protocol_lock_" + s->id;
  return "guest_protocol_lock_account";
}

std::optional<std::string> sharingTokenFromText(std::string_view text) {
  // Pasted text keeps its paths and bare tokens: the dispatcher's own reader.
  return ShareLinks::tokenFromText(text);
}

namespace sharing_page {
namespace {

constexpr Logger kSharingPageLog("SharingPage");

// Keeps the switch's value; a failing store is logged (the switch shows the choice anyway).
Task<void> sharingPageStoreLock(std::string key, bool value) {
  // A standard exception stops here, so a toggle still goes on to the backend when the local store
  // fails.
  try {
    Prefs* prefs = co_await Prefs::instance();
    Task<bool> storing = prefs->setBool(key, value);
    if (!co_await storing) kSharingPageLog.warn("could not keep the guest protocol lock");
  } catch (const std::exception&) {
    kSharingPageLog.warn("could not keep the guest protocol lock: {}",
                         describeCurrentException().type);
  }
}

// The stored switch; false when missing or unreadable.
Task<bool> sharingPageReadLock(std::string key) {
  // _load awaits this before it probes speed limits; an exception passed on from here would end
  // the load with that probe undone.
  try {
    Prefs* prefs = co_await Prefs::instance();
    co_return prefs->getBool(key).value_or(false);
  } catch (const std::exception&) {
    kSharingPageLog.warn("could not read the guest protocol lock: {}",
                         describeCurrentException().type);
  }
  co_return false;
}

}  // namespace

void SharingPageState::initState() {
  TrialOfferAnalytics::screenView("sharing");
  _incoming = widget().args.incoming;
  // Runs detached, since initState cannot wait; _load itself checks that the page is still there
  // before it applies anything.
  spawn(_load(), "sharing load");
}

// For a refresh that should show as loading and drop the old notice. _error is left as it is,
// because _load sets or clears it once the answers are in.
Task<void> SharingPageState::_reload() {
  setState([this] {
    _loading = true;
    _notice.reset();
  });
  Task<void> loading = _load();
  co_await loading;
}

// Fetches the three lists one after another and applies them in a single setState, so the screen
// never mixes half of a new load with the old one. A list whose call failed keeps its former
// content.
Task<void> SharingPageState::_load() {
  // Each load takes a new number. If a second one starts while this one waits, the numbers differ
  // afterwards and this one ends without overwriting the newer result.
  const int64_t generation = ++_loadGeneration;
  // Taken before the first wait and tested ahead of mounted() and the members: the state may be
  // destroyed while the coroutine is suspended, and then `this` must not be used.
  const Alive alive = this->alive();
  Task<DataOrFailure<OutgoingShares>> outgoingCall = ShareApi::getOutgoingShares();
  const DataOrFailure<OutgoingShares> outgoing = co_await outgoingCall;
  Task<DataOrFailure<std::vector<IncomingShare>>> incomingCall = ShareApi::getIncomingShares();
  const DataOrFailure<std::vector<IncomingShare>> incoming = co_await incomingCall;
  Task<DataOrFailure<ActiveServiceList>> servicesCall = ActiveServicesApi::getActiveServices();
  const DataOrFailure<ActiveServiceList> services = co_await servicesCall;
  if (!alive || !mounted() || generation != _loadGeneration) co_return;
  setState([&] {
    _loading = false;
    if (services.isSuccess()) {
      _loadServices.clear();
      _ownedServices.clear();
      for (const ActiveServicePtr& s : *services.value()) {
        // Services the user holds as a guest are skipped, so _ownedServices has only non-null
        // services of their own; the lock key, speed limit choices and names build on that.
        // _loadServices is the part of it that carries shareLoad.
        if (!s || s->isGuest()) continue;
        _ownedServices.push_back(s);
        if (s->shareLoad) _loadServices.push_back(s);
      }
    }
    if (outgoing.isSuccess()) _outgoing = *outgoing.value();
    if (incoming.isSuccess()) _incomingShares = *incoming.value();
    // One message is shown at most, and the outgoing failure goes before the incoming one. A
    // failed service list alone sets no error: the earlier services simply stay.
    if (!outgoing.isSuccess()) {
      _error = outgoing.message()->display();
    } else if (!incoming.isSuccess()) {
      _error = incoming.message()->display();
    } else {
      _error.reset();
    }
  });
  // Done after the generation check, so an overtaken load does not hand on older incoming shares.
  if (incoming.isSuccess()) IncomingSpeedLimits::take(*incoming.value());
  // Must follow the setState above: with no service on the page, the lock's key comes from the
  // freshly filled _ownedServices.
  Task<void> reading = _loadGuestProtocolLock();
  co_await reading;
  if (!alive || !mounted() || generation != _loadGeneration) co_return;
  Task<void> probing = _probeSpeedLimit(generation);
  co_await probing;
}

// Decides for the whole page whether speed limits are offered, by asking the backend about one
// share: the first that carries a limit. With no such share the feature is off and no request is
// made; a failed request also turns it off.
Task<void> SharingPageState::_probeSpeedLimit(int64_t generation) {
  const OutgoingShare* first = nullptr;
  for (const OutgoingShare& s : _outgoing.shares) {
    if (s.speedLimit) {
      first = &s;
      break;
    }
  }
  if (!first) {
    if (_speedLimitsAvailable) setState([this] { _speedLimitsAvailable = false; });
    co_return;
  }
  std::optional<std::string> serviceId = _speedLimitServiceOf(*first);
  // An account share on a page without a service names no VPN, so the first choice stands in for
  // it. If there are no choices either, the request goes out without a service id.
  if (!serviceId) {
    const auto choices = _speedLimitChoices(*first);
    if (!choices.empty()) serviceId = choices.front();
  }
  const Alive alive = this->alive();
  // `first` points into _outgoing.shares, and another load may replace that list during the wait,
  // so it must not be read after the co_await.
  Task<DataOrFailure<ShareSpeedLimit>> probing = ShareApi::getShareSpeedLimit(first->id, serviceId);
  const DataOrFailure<ShareSpeedLimit> answer = co_await probing;
  if (!alive || !mounted() || generation != _loadGeneration) co_return;
  setState([&] { _speedLimitsAvailable = answer.isSuccess() && answer.value()->available; });
}

Task<void> SharingPageState::_loadGuestProtocolLock() {
  const std::string key = sharingGuestProtocolLockKey(widget().args.service, _ownedServices);
  // Separate from the load counter: only a toggle raises it, so a reload does not count as a newer
  // choice by the user.
  const int64_t lock = _lockGeneration;
  const Alive alive = this->alive();
  Task<bool> reading = sharingPageReadLock(key);
  const bool value = co_await reading;
  // A toggle meanwhile is newer than what was read.
  if (!alive || !mounted() || lock != _lockGeneration) co_return;
  if (value != _guestProtocolLock) setState([this, value] { _guestProtocolLock = value; });
}

// Service the backend lock applies to, in the same order as sharingGuestProtocolLockKey. Empty
// when the page has no service and none is owned.
std::optional<std::string> SharingPageState::_lockServiceId() const {
  if (widget().args.service) return widget().args.service->id;
  for (const ActiveServicePtr& s : _ownedServices)
    if (s) return s->id;
  return std::nullopt;
}

// Shows the new value at once, stores it, then sends it to the backend. If the backend refuses,
// the stored value and the switch go back to `before` and the reason is shown.
Task<void> SharingPageState::_toggleGuestProtocolLock(bool value) {
  const bool before = _guestProtocolLock;
  const int64_t generation = ++_lockGeneration;
  const std::string key = sharingGuestProtocolLockKey(widget().args.service, _ownedServices);
  // Key and service id are fixed before the first wait. A load finishing meanwhile may change
  // _ownedServices, and the store, the request and the way back must all concern the same VPN.
  const std::optional<std::string> serviceId = _lockServiceId();
  setState([this, value] {
    _guestProtocolLock = value;
    _error.reset();
  });
  const Alive alive = this->alive();
  Task<void> storing = sharingPageStoreLock(key, value);
  co_await storing;
  // With no service to send it for, the choice lives in the preferences alone and counts as done.
  if (!serviceId || serviceId->empty()) co_return;
  Task<DataOrFailure<bool>> sending = ShareApi::setGuestProtocolLock(value, *serviceId);
  const DataOrFailure<bool> answer = co_await sending;
  if (answer.isSuccess()) co_return;
  // A refused lock is not in force: showing it on would read as success.
  Task<void> reverting = sharingPageStoreLock(key, before);
  co_await reverting;
  // The counter keeps the switch from jumping back over a choice made while this request was under
  // way.
  if (!alive || !mounted() || generation != _lockGeneration) co_return;
  setState([&] {
    _guestProtocolLock = before;
    _error = answer.message()->display();
  });
}

Task<void> SharingPageState::_cancelInvite(PendingShareInvite invite) {
  if (invite.id <= 0 || _busyId) co_return;
  // Invites are marked by their negated id: invite 7 becomes -7, which cannot be mistaken for
  // share 7, as ids of zero or below are turned away above.
  _markBusy(-invite.id);
  const Alive alive = this->alive();
  Task<DataOrFailure<Nothing>> cancelling = ShareApi::revokeShareInvite(invite.id);
  const DataOrFailure<Nothing> answer = co_await cancelling;
  if (!alive || !mounted() || !_settled(answer)) co_return;
  sendSharingEvent("share_invite_cancelled", "invite_id", invite.id, invite.scope,
                   invite.serviceId);
  Task<void> loading = _doneAndLoad(tr("sharing_invite_cancelled"));
  co_await loading;
}

// `share` is taken by value because the reload at the end replaces the list it came from, while
// its fields are still needed after several waits.
Task<void> SharingPageState::_revoke(OutgoingShare share) {
  if (share.id <= 0 || _busyId) co_return;
  const Alive alive = this->alive();
  Task<bool> asking =
      _confirmDanger(tr("sharing_revoke_confirm_body",
                        {{"who", share.granteeEmailMasked},
                         {"what", _scopeLabel(share.scope, share.serviceLocation)}}),
                     "sharing-revoke-confirm-" + std::to_string(share.id),
                     tr("sharing_revoke_confirm_yes"), tr("sharing_revoke_confirm_title"));
  if (!co_await asking) co_return;
  // Marked only after the user's yes, so a dismissed dialog leaves no busy mark to clear.
  _markBusy(share.id);
  Task<DataOrFailure<ShareRevokeResult>> revoking = ShareApi::revokeShare(share.id);
  const DataOrFailure<ShareRevokeResult> answer = co_await revoking;
  if (!alive || !mounted() || !_settled(answer)) co_return;
  sendSharingEvent("share_revoked", "share_id", share.id, share.scope, share.serviceId);
  Task<void> loading = _doneAndLoad(tr("sharing_revoked_message"));
  co_await loading;
  // The rekey note waits until the reload is done, so the list behind the dialog no longer depends
  // on the old answer. `answer` belongs to this coroutine and is untouched by the reload.
  if (!alive || !mounted() || !answer.value()->rekeyRecommended) co_return;
  Task<std::optional<bool>> noting =
      showAppConfirmDialog(context(), tr("sharing_rekey_body"), "sharing-rekey-note",
                           tr("sharing_rekey_ok"), tr("sharing_rekey_title"), noticeExtras());
  co_await noting;
}

// The guest's side of _revoke, with the same order: confirm, mark busy, call, send the event, then
// notice and reload.
Task<void> SharingPageState::_leave(IncomingShare share) {
  if (share.id <= 0 || _busyId) co_return;
  const Alive alive = this->alive();
  Task<bool> asking =
      _confirmDanger(tr("sharing_leave_confirm_body", {{"owner", share.ownerEmailMasked}}),
                     "sharing-leave-confirm-" + std::to_string(share.id),
                     tr("sharing_leave_confirm_yes"), tr("sharing_leave_confirm_title"));
  if (!co_await asking) co_return;
  _markBusy(share.id);
  Task<DataOrFailure<Nothing>> leaving = ShareApi::leaveShare(share.id);
  const DataOrFailure<Nothing> answer = co_await leaving;
  if (!alive || !mounted() || !_settled(answer)) co_return;
  sendSharingEvent("share_left", "share_id", share.id, share.scope);
  Task<void> loading = _doneAndLoad(tr("sharing_left_message"));
  co_await loading;
}

Task<bool> SharingPageState::_confirmDanger(std::string body, std::string key, std::string yes,
                                            std::string title) {
  const Alive alive = this->alive();
  Task<std::optional<bool>> asking =
      showAppConfirmDialog(context(), std::move(body), std::move(key), std::move(yes),
                           std::move(title), dangerConfirmExtras());
  const std::optional<bool> confirmed = co_await asking;
  // Only an explicit yes counts; a dialog closed without an answer gives an empty optional, which
  // is a no. _busyId is tested again because another action may have started while the dialog was
  // open.
  co_return alive&& mounted() && confirmed == true && !_busyId;
}

void SharingPageState::_markBusy(int64_t id) {
  setState([&] {
    _busyId = id;
    _notice.reset();
    _error.reset();
  });
}

// Calls _load and not _reload, which would wipe the notice set just before.
Task<void> SharingPageState::_doneAndLoad(std::string notice) {
  setState([&] { _notice = std::move(notice); });
  Task<void> loading = _load();
  co_await loading;
}

Task<void> SharingPageState::_openShareSubscription() {
  const Alive alive = this->alive();
  Task<std::any> pushing = pages().open(context(), kShareSubscriptionPageRoute, ShareVpnPageArgs{});
  co_await pushing;
  if (!alive || !mounted()) co_return;
  Task<void> reloading = _reload();
  co_await reloading;
}

// ---- speed limits ----

std::optional<std::string> SharingPageState::_speedLimitServiceOf(
    const OutgoingShare& share) const {
  // The page's own VPN wins when the share covers it. On the page of VPN "7", an account share
  // gives "7" and a service share for "9" gives "9". Without a page service, an account share
  // gives nothing and the caller has to choose.
  const ActiveServicePtr& page = widget().args.service;
  if (page) {
    if (share.scope == ShareScope::account) return page->id;
    if (share.serviceId == page->id) return page->id;
  }
  if (share.scope == ShareScope::service && share.serviceId) return share.serviceId;
  return std::nullopt;
}

std::vector<std::string> SharingPageState::_speedLimitChoices(const OutgoingShare& share) const {
  std::vector<std::string> out;
  // The share's own per-VPN limits decide when present, even if that list is empty; the owned
  // services are used only when it is missing.
  if (share.speedLimits) {
    for (const auto& [id, limit] : *share.speedLimits) out.push_back(id);
    return out;
  }
  for (const ActiveServicePtr& s : _ownedServices)
    if (s) out.push_back(s->id);
  return out;
}

std::string SharingPageState::_serviceName(const std::string& serviceId,
                                           const OutgoingShare& share) const {
  for (const ActiveServicePtr& s : _ownedServices) {
    if (!s || s->id != serviceId) continue;
    if (!s->location.empty()) return s->location;
    // The service was found but has no location, so the search ends and the share's own location,
    // then "VPN #" with the id, is tried.
    break;
  }
  if (share.serviceId == serviceId && share.serviceLocation && !share.serviceLocation->empty())
    return *share.serviceLocation;
  return "VPN #" + serviceId;
}

// Returns an action that opens the server settings with the redeploy started, or null when the VPN
// is not among the candidates or may not be recreated from here.
std::function<void(BuildContext&)> SharingPageState::_recreateAction(
    const std::string& serviceId) const {
  ActiveServiceList candidates;
  if (widget().args.service) candidates.push_back(widget().args.service);
  candidates.insert(candidates.end(), _ownedServices.begin(), _ownedServices.end());
  for (const ActiveServicePtr& s : candidates) {
    // The page's own service has not been through the guest filter in _load, so guest access is
    // tested here as well as corporate ownership.
    if (!s || s->id != serviceId || s->access == "guest" || s->isCorporate()) continue;
    return [service = s](BuildContext& context) {
      const ServerSettingsPageArgs args{.service = service, .openRedeployOnStart = true};
      spawn(pages().open(context, kServerSettingsPageRoute, args), "recreate service");
    };
  }
  return nullptr;
}

// Asks which VPN's limit to open, but shows the sheet only for two or more: none gives an empty
// result, a single one is returned directly. `share` is a reference that must outlive the wait;
// _openSpeedLimit keeps its own copy while it awaits this.
Task<std::optional<std::string>> SharingPageState::_pickSpeedLimitService(
    const OutgoingShare& share) {
  const std::vector<std::string> choices = _speedLimitChoices(share);
  if (choices.empty()) co_return std::nullopt;
  if (choices.size() == 1) co_return choices.front();
  struct SpeedPickRow {
    std::string id, name, limit;
  };
  std::vector<SpeedPickRow> rows;
  for (const std::string& id : choices) {
    // Holds for a VPN that the per-VPN list does not name. Without such a list, the share's single
    // limit is shown on each row.
    SpeedLimit limit = kUnlimitedSpeedLimit;
    if (share.speedLimits) {
      for (const auto& [key, value] : *share.speedLimits)
        if (key == id) limit = value;
    } else if (share.speedLimit) {
      limit = *share.speedLimit;
    }
    rows.push_back({id, _serviceName(id, share),
                    limit.mode == SpeedLimitMode::limit
                        ? speedLimitValueText(limit.downloadKbps, limit.uploadKbps)
                        : tr("speed_limit_mode_unlimited")});
  }
  BottomSheetOptions o;
  o.name = "sharing-speed-pick";
  // `rows` is captured by copy, so the sheet can build its content without relying on this
  // function's locals.
  o.builder = [rows](BuildContext& c) -> Widget {
    NavigatorState* nav = navigatorOf(c);
    Widgets column{Padding(EdgeInsets::only(20, 20, 20, 8),
                           Text(tr("speed_limit_pick_vpn"),
                                {.style = {.size = 17.0, .weight = FontWeight::semiBold}}))};
    for (const SpeedPickRow& row : rows) {
      Widget lines =
          Column({Text(row.name, {.style = {.size = 15.0, .color = Colors::white}, .maxLines = 1}),
                  Text(row.limit, {.style = {.size = 13.0, .color = Color::argb(0x99FFFFFF)}})},
                 {.crossAxisAlignment = CrossAxisAlignment::start,
                  .mainAxisSize = MainAxisSize::min,
                  .spacing = 2});
      column.push_back(MakeTvFocusable(
          {.key = Key("sharing-speed-pick-" + row.id),
           .child = Container(
               {.padding = EdgeInsets::symmetric(20, 12),
                .color = Colors::transparent,  // the whole row takes the tap
                .child = Row({Icon(app_icons::server, {.size = 22, .color = Colors::white}),
                              Expanded(std::move(lines)),
                              Icon(Icons::chevronRight, {.size = 20, .color = Colors::white})},
                             {.spacing = 12})}),
           .onTap =
               [nav, id = row.id] {
                 if (nav) nav->pop(std::any(id));
               },
           .semanticLabel = row.name}));
    }
    return Column(std::move(column), {.key = Key("sharing-speed-pick-vpn"),
                                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min});
  };
  Task<std::optional<std::string>> picking =
      showModalBottomSheet<std::string>(context(), std::move(o));
  co_return co_await picking;
}

Task<void> SharingPageState::_openSpeedLimit(OutgoingShare share) {
  const Alive alive = this->alive();
  std::optional<std::string> serviceId = _speedLimitServiceOf(share);
  if (!serviceId) {
    Task<std::optional<std::string>> picking = _pickSpeedLimitService(share);
    serviceId = co_await picking;
  }
  // Covers a closed sheet and a share without choices alike: nothing opens and no error is shown.
  if (!serviceId || !alive || !mounted()) co_return;
  ShareSpeedLimitPageArgs args{.share = share,
                               .serviceId = serviceId,
                               .vpnName = _serviceName(*serviceId, share),
                               .recreate = _recreateAction(*serviceId)};
  Task<std::any> pushing = pages().open(context(), kShareSpeedLimitPageRoute, args);
  co_await pushing;
  if (!alive || !mounted()) co_return;
  // The limit may have been changed on the page just closed, so the lists are fetched again
  // whatever it returned.
  Task<void> reloading = _reload();
  co_await reloading;
}

// ---- pasting an invitation ----

Task<void> SharingPageState::_pasteCode() {
  const Alive alive = this->alive();
  // Shared because the text field gets only a raw pointer; the builder's and handlers' copies keep
  // the controller alive for as long as they exist.
  auto controller = std::make_shared<TextEditingController>();
  DialogOptions o;
  o.name = "sharing-code";
  o.builder = [controller](BuildContext& c) -> Widget {
    NavigatorState* nav = navigatorOf(c);
    auto answered = std::make_shared<bool>(false);
    auto answer = [nav, answered](std::any value) {
      // Submitting with the keyboard and then pressing a button would pop twice, and the second
      // pop would hit the route beneath the dialog. The handlers of one build share this flag, so
      // only the first answer passes.
      if (!nav || *answered) return;
      *answered = true;
      nav->pop(std::move(value));
    };
    return AlertDialog({.key = Key("sharing-code-dialog"),
                        .title = tr("sharing_enter_code"),
                        .content = TextField({.key = Key("sharing-code-field"),
                                              .controller = controller.get(),
                                              .hint = tr("sharing_code_hint"),
                                              .autofocus = true,
                                              .onSubmitted =
                                                  [answer, controller](const std::string&) {
                                                    answer(std::any(trimText(controller->text())));
                                                  }}),
                        .actions = {TextButton({.key = Key("sharing-code-cancel"),
                                                .label = tr("cancel"),
                                                .onPressed = [answer] { answer(std::any()); }}),
                                    FilledButton({.key = Key("sharing-code-ok"),
                                                  .label = tr("continue"),
                                                  .onPressed = [answer, controller] {
                                                    answer(std::any(trimText(controller->text())));
                                                  }})}});
  };
  Task<std::optional<std::string>> asking = showDialog<std::string>(context(), std::move(o));
  const std::optional<std::string> text = co_await asking;
  // Cancelling and confirming a blank field end quietly here; text of spaces is trimmed to empty
  // first. Only non-empty text that holds no token gets the error below.
  if (!alive || !mounted() || !text || text->empty()) co_return;
  const std::optional<std::string> token = sharingTokenFromText(*text);
  if (!token) {
    setState([this] { _error = tr("sharing_code_invalid"); });
    co_return;
  }
  if (!pages().has(kAcceptShareRoute)) co_return;
  Task<std::any> pushing = pages().open(context(), kAcceptShareRoute, AcceptSharePageArgs{*token});
  const std::any result = co_await pushing;
  if (!alive || !mounted()) co_return;
  // The pointer form of any_cast gives null for an empty result or another type where the value
  // form would throw. Only a plain `true` from the accept page leads to a reload.
  const bool* accepted = std::any_cast<bool>(&result);
  if (!accepted || !*accepted) co_return;
  Task<void> reloading = _reload();
  co_await reloading;
}

}  // namespace sharing_page

std::unique_ptr<StateBase> SharingPage::createState() const {
  return std::make_unique<sharing_page::SharingPageState>();
}

Widget MakeSharingPage(SharingPageArgs args) { return make<SharingPage>(std::move(args)); }

void openSharingPage(BuildContext& context, SharingPageArgs args) {
  if (!pages().has(kSharingPageRoute)) return;
  // A sharing page already on the stack (it opened the share page) is where the user goes back
  // to: a second one would make back walk through both.
  if (NavigatorState* navigator = navigatorOf(context)) {
    const auto routes = navigator->routes();
    const bool open = std::any_of(routes.begin(), routes.end(), [](const RoutePtr& r) {
      return r && r->name() == kSharingPageRoute;
    });
    if (open) {
      // Returns to the page already open and closes what lies above it; `args` are not used on
      // this path.
      navigator->popUntil([](const Route& r) { return r.name() == kSharingPageRoute; });
      return;
    }
  }
  spawn(pages().open(context, kSharingPageRoute, args), "sharing page");
}

}  // namespace quelvo
