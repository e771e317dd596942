/*
 * Decides which protocol home holds for the selected service and hands it to the engine. The sync
 * narrows the engine's list, then tries the split pin, the remembered preference and the automatic
 * choice, in that order. Once the control has left disconnect, the direction turns round and home
 * copies the engine's protocol. A changed daemon list runs the sync again, while the catalogue
 * load only fills two id sets. A customer's pick passes the checks here before it reaches the
 * protocol switch.
 */
#include "pages/home/protocol_choice.h"

#include <algorithm>

#include "foundation/cancellation.h"
#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "models/vpn_protocol_catalog.h"
#include "services/my_vpn/protocols/protocol_status.h"
#include "services/my_vpn/protocols/russia_protocol_policy.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "utils/tv_device.h"

namespace quelvo {
namespace {

bool holdsProtocol(const std::vector<VPNProtocolType>& list, VPNProtocolType protocol) {
  return std::find(list.begin(), list.end(), protocol) != list.end();
}

}  // namespace

bool ProtocolChoice::_kestrixOnlyService(const ActiveService* service) {
  if (!service) return false;
  return service->isFree() || service->vpnTier == "shared" || service->isCorporate();
}

std::vector<VPNProtocolType> ProtocolChoice::_availableProtocols() {
  const ActiveService* service = ctx_.model().selection._selectedService.get();
  if (!service) return {};
  auto list = ctx_.engine().availableProtocolsForService(service);
  if (!_kestrixOnlyService(service)) return list;
  // Such a service gets Kestrix or nothing: a list of A and Kestrix becomes Kestrix alone, and a
  // list of only A becomes empty.
  if (!holdsProtocol(list, VPNProtocolType::quelvoKestrix)) return {};
  return {VPNProtocolType::quelvoKestrix};
}

// This asks the factory's list for the service, not the engine's, so the pin can hold while the
// engine's list lacks Kestrix.
bool ProtocolChoice::_splitPinsKestrix(const ActiveService* service) {
  return service && service->splitTunneling &&
         holdsProtocol(VPNProtocolFactory::availableProtocolsForService(*service),
                       VPNProtocolType::quelvoKestrix);
}

bool ProtocolChoice::_splitPinsKestrix() {
  return _splitPinsKestrix(ctx_.model().selection._selectedService.get());
}

// Kestrix comes first, then the service's own protocol, then the current selection, then the head
// of the list. With a list of A and B and no preference of the service, a selected B stays, while
// a selected C gives A. Only an empty list gives no value.
std::optional<VPNProtocolType> ProtocolChoice::_automaticProtocol(
    const std::vector<VPNProtocolType>& list) {
  if (list.empty()) return std::nullopt;
  if (holdsProtocol(list, VPNProtocolType::quelvoKestrix)) return VPNProtocolType::quelvoKestrix;
  if (const auto& service = ctx_.model().selection._selectedService) {
    const auto own = VPNProtocolFactory::servicePreferredProtocol(*service);
    if (own && holdsProtocol(list, *own)) return own;
  }
  const VPNProtocolType selected = ctx_.model().connect._selectedProtocol;
  if (holdsProtocol(list, selected)) return selected;
  return list.front();
}

void ProtocolChoice::_syncSelectedProtocolWithService() {
  auto& c = ctx_.model().connect;
  auto& engine = ctx_.engine();
  const auto list = _availableProtocols();
  // A running switch has already set its target, and a sync in the middle would overwrite it.
  if (c._switching) return;
  if (c.connectState != ConnectState::disconnect) {
    // A tunnel runs or is on its way: home shows what the engine runs.
    if (const auto running = engine.selectedProtocol()) c._selectedProtocol = *running;
    return;
  }
  // With nothing on offer the old selection stays; the code below takes the head of the list and
  // needs at least one entry.
  if (list.empty()) return;
  const VPNProtocolType previous = c._selectedProtocol;
  std::optional<VPNProtocolType> candidate;
  const auto preferred = engine.preferredProtocol();
  if (_splitPinsKestrix()) {
    candidate = VPNProtocolType::quelvoKestrix;
  } else if (preferred && holdsProtocol(list, *preferred)) {
    candidate = preferred;
  } else {
    candidate = _automaticProtocol(list).value_or(c._selectedProtocol);
  }
  // The candidate is set on each branch above, so reading it is valid. It may still be missing
  // from the list, for instance when the factory's list pins Kestrix and the engine's does not
  // offer it; then the head of the list is taken.
  c._selectedProtocol = holdsProtocol(list, *candidate) ? *candidate : list.front();
  engine.setSelectedProtocol(c._selectedProtocol);
  _reportAutomaticProtocolSwitch(previous);
}

void ProtocolChoice::_reportAutomaticProtocolSwitch(VPNProtocolType previous) {
  auto& m = ctx_.model();
  const auto& service = m.selection._selectedService;
  const std::optional<std::string> id =
      service ? std::optional<std::string>(service->id) : std::nullopt;
  // A switch is reported only when the call before this one saw the same service. The first call
  // and a change of service just store the id, so a protocol that differs because the service
  // differs is not counted. Without a service there is no id, and nothing is reported.
  const bool sameService = id && id == m.protocol._autoProtocolServiceId;
  m.protocol._autoProtocolServiceId = id;
  const VPNProtocolType now = m.connect._selectedProtocol;
  if (!sameService || previous == now) return;
  ctx_.seams().protocolSwitched("auto", std::string(wireName(previous)), id,
                                std::string(wireName(now)));
}

Task<bool> ProtocolChoice::_refreshDaemonProtocols() {
  if (TvDevice::active()) co_return false;
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  auto engine = ctx->enginePtr();
  const auto refreshing = engine->refreshDaemonProtocols();
  const bool changed = co_await refreshing;
  // The sync runs only for a changed list and while home is alive, but the caller gets the answer
  // in either case.
  if (changed && alive) ctx->rebuild([ctx] { ctx->_syncSelectedProtocolWithService(); });
  co_return changed;
}

Task<void> ProtocolChoice::_loadProtocolCatalog() {
  if (!catalogLoader_) co_return;
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  std::optional<VpnProtocolCatalog> catalog;
  try {
    const auto loading = catalogLoader_();
    DataOrFailure<VpnProtocolCatalog> answer = co_await loading;
    catalog = answer.value();
  } catch (...) {
    // Cancellation must travel on to the caller, so it is sorted out before other failures are
    // swallowed.
    rethrowIfCancelled();
    co_return;  // a failure keeps both sets as they were
  }
  if (!alive || !catalog) co_return;
  const auto definitions = catalog->canonicalProtocols();
  ctx->rebuild([&] {
    auto& p = ctx->model().protocol;
    p._catalogAvailableIds = catalogAvailableIds(definitions);
    p._catalogIpv6UnsupportedIds = catalogIpv6UnsupportedIds(definitions);
  });
}

Task<void> ProtocolChoice::_customerPicksProtocol(VPNProtocolType protocol) {
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  auto& m = ctx->model();
  const ActiveService* service = m.selection._selectedService.get();
  // Only a protocol other than Kestrix can be refused here: without a word for a Kestrix-only
  // service, with a notice when split routing pins it.
  if (protocol != VPNProtocolType::quelvoKestrix) {
    if (_kestrixOnlyService(service)) co_return;
    if (_splitPinsKestrix()) {
      ctx->seams().showSplitNeedsKestrixNotice(protocol);
      co_return;
    }
  }
  const std::string language = canonicalLanguageCode(Translations::language());
  const bool offered = holdsProtocol(_availableProtocols(), VPNProtocolType::quelvoKestrix);
  if (!RussiaProtocolPolicy::warnOnPick(language, protocol, offered)) {
    const auto switching = ctx->_switchProtocol(protocol);
    co_await switching;
    co_return;
  }
  // The id is copied before the dialog suspends this method. The raw service pointer may no longer
  // be valid afterwards, because the selection can be replaced meanwhile.
  const std::optional<std::string> pickedFor =
      service ? std::optional<std::string>(service->id) : std::nullopt;
  const auto asking = ctx->seams().showRuProtocolWarningDialog(m.connect._selectedProtocol ==
                                                               VPNProtocolType::quelvoKestrix);
  const std::optional<bool> answer = co_await asking;
  ctx->seams().sendAppAction(
      "ru_protocol_warning_answered",
      {{"protocol", std::string(wireName(protocol))},
       {"answer", !answer ? "dismissed" : (*answer ? "proceed" : "kestrix")}});
  if (!alive) co_return;
  const auto& now = ctx->model().selection._selectedService;
  // If another service was selected while the dialog was open, the answer was given for the
  // earlier one and is dropped. No service before and none after count as equal.
  if ((now ? std::optional<std::string>(now->id) : std::nullopt) != pickedFor) co_return;
  ctx->rebuild();
  if (!answer) co_return;
  VPNProtocolType target = protocol;
  // False means the customer took Kestrix instead of the pick. If it is selected already there is
  // nothing to switch; a dismissed dialog has left the method above.
  if (!*answer) {
    if (ctx->model().connect._selectedProtocol == VPNProtocolType::quelvoKestrix) co_return;
    target = VPNProtocolType::quelvoKestrix;
  }
  const auto switching = ctx->_switchProtocol(target);
  co_await switching;
}

}  // namespace quelvo
