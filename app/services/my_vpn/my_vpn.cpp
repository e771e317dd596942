// The controller's state, its ownership capture and the small decisions before a connect: which
// protocol a service runs, why it cannot connect, which service the home screen selects, and the
// remembered preferred protocol.
#include "services/my_vpn/my_vpn.h"

#include <algorithm>

#include "foundation/cancellation.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/daemon_presence.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn_neighbours.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/prefs/prefs.h"
#include "utils/active_service_lookup.h"
#include "utils/optional_test.h"

namespace quelvo {

namespace {

using T = VPNProtocolType;

std::shared_ptr<MyVpnState>& slot() {
  static auto instance = std::make_shared<MyVpnState>();
  return instance;
}

bool supported(T type) { return VPNProtocolFactory::isProtocolSupportedOnCurrentPlatform(type); }

bool contains(const std::vector<T>& types, T type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

std::string currentTokenOwner() { return MyAPI::_accessTokenOwner(MyAPI::_accessToken()); }

bool isShared(const ActiveService& s) { return s.vpnTier == "shared"; }
bool isOwnPaid(const ActiveService& s) { return !s.isFree() && !isShared(s) && !s.isGuest(); }

std::optional<std::string> protocolsListReason() {
  return daemonFailureReasonKey(LinuxDaemonVPNProtocol::lastProtocolsError());
}

}  // namespace

MyVpnState& MyVPN::state() { return *slot(); }
std::shared_ptr<MyVpnState> MyVPN::_instance() { return slot(); }

void MyVPN::resetForTest() {
  slot() = std::make_shared<MyVpnState>();
  // Nothing the old controller read of the daemon carries over.
  DaemonPresence::resetForTest();
  LinuxDaemonVPNProtocol::clearStatusCache();
}

// ---- ownership ----

bool tunnelTestHolds(const TunnelTest& test) { return optionalTestHolds(test, true); }

bool tunnelTestAnswersTrue(const TunnelTest& test) { return optionalTestHolds(test, false); }

TunnelOwnership TunnelOwnership::capture(TunnelTest callerTest) {
  TunnelOwnership o;
  o.intentRevision = MyVPN::state()._intentRevision;
  o.accountRevision = MyAPI::accountRevision().value();
  o.tokenOwner = currentTokenOwner();
  o.callerTest = std::move(callerTest);
  o.instance = slot();
  return o;
}

bool TunnelOwnership::accountCurrent() const {
  return instance == slot() && MyAPI::accountRevision().value() == accountRevision &&
         currentTokenOwner() == tokenOwner;
}

bool TunnelOwnership::revisionsCurrent() const {
  return accountCurrent() && instance->_intentRevision == intentRevision;
}

bool TunnelOwnership::current() const { return revisionsCurrent() && tunnelTestHolds(callerTest); }

bool TunnelOwnership::strictlyCurrent() const {
  return revisionsCurrent() && tunnelTestAnswersTrue(callerTest);
}

// ---- protocol of a service ----

std::optional<T> MyVPN::_resolveExactProtocol(const ActiveService& service, T protocol) {
  if (!supported(protocol)) return std::nullopt;
  if (!contains(VPNProtocolFactory::availableProtocolsForService(service), protocol))
    return std::nullopt;
  return protocol;
}

std::optional<T> MyVPN::protocolForService(const ActiveService& service,
                                           std::optional<T> protocol) {
  if (service.splitTunneling) protocol = T::quelvoKestrix;
  if (!protocol) {
    return VPNProtocolFactory::resolvePreferredProtocol(service, state()._selectedProtocol);
  }
  return _resolveExactProtocol(service, *protocol);
}

bool MyVPN::canConnect(const ActiveService& service, std::optional<T> protocol) {
  const auto resolved = protocolForService(service, protocol);
  if (!resolved) return false;
  // Its profile text is loaded at connect time.
  if (service.configurationSummary) return true;
  const auto text = VPNProtocolFactory::getConfigForService(service, *resolved);
  return text && !text->empty();
}

std::vector<T> MyVPN::availableProtocolsForService(const ActiveService* service) {
  if (!service) return {};
  return VPNProtocolFactory::availableProtocolsForService(*service);
}

bool MyVPN::corporateConnectUsesKestrix(const ActiveService& service, T selected,
                                        std::optional<T> protocol) {
  if (!service.isCorporate()) return false;
  const auto declared = VPNProtocolFactory::declaredProtocolsForService(service);
  if (std::all_of(declared.begin(), declared.end(), [](T t) { return t == T::quelvoKestrix; })) {
    return true;  // also a service that declares none
  }
  if (service.splitTunneling) return true;
  if (!protocol) protocol = VPNProtocolFactory::resolvePreferredProtocol(service, selected);
  return protocol == T::quelvoKestrix;
}

std::optional<std::string> MyVPN::connectBlockedReasonKey(const ActiveService& service,
                                                          std::optional<T> protocol) {
  if (canConnect(service, protocol)) return std::nullopt;
  // A daemon that cannot be reached or refused us explains everything else.
  if (auto reason = protocolsListReason()) return reason;
  if ((service.splitTunneling || protocol == T::quelvoKestrix) && !supported(T::quelvoKestrix)) {
    if (service.splitTunneling) return std::string(TrKey("split_needs_kestrix_linux_daemon"));
    for (T configured : VPNProtocolFactory::configuredProtocolsForService(service)) {
      if (configured != T::quelvoKestrix && supported(configured))
        return std::string(TrKey("kestrix_unavailable_linux_daemon"));
    }
    return _kestrixUnavailableReasonKey();
  }
  if (auto reason = unsupportedProtocolsReasonKey(service)) return reason;
  return std::string(TrKey("protocol_configuration_unavailable"));
}

std::optional<std::string> MyVPN::unsupportedProtocolsReasonKey(const ActiveService& service) {
  const auto configured = VPNProtocolFactory::configuredProtocolsForService(service);
  if (configured.empty()) return std::nullopt;
  if (std::any_of(configured.begin(), configured.end(), supported)) return std::nullopt;
  if (contains(configured, T::quelvoKestrix)) return _kestrixUnavailableReasonKey();
  return std::string(TrKey("no_supported_protocol_for_device"));
}

std::string MyVPN::_kestrixUnavailableReasonKey() {
  if (auto reason = protocolsListReason()) return *reason;
  return std::string(TrKey("kestrix_linux_daemon_update"));
}

// ---- the home screen's service ----

namespace {

// The domestic entry that carries traffic to `service`, when the list has one.
ActiveServicePtr routeEntry(const ActiveServicePtr& service, const ActiveServiceList& services,
                            const std::optional<std::string>& activeServiceId) {
  if (activeServiceId && service->id == *activeServiceId) return nullptr;
  for (const auto& s : services) {
    if (s && s->isRuAutoPairEntry && s->id != service->id && s->pairedExitServiceId &&
        std::to_string(*s->pairedExitServiceId) == service->id)
      return s;
  }
  return nullptr;
}

ActiveServicePtr withRouteEntry(const ActiveServicePtr& service, const ActiveServiceList& services,
                                const std::optional<std::string>& activeServiceId) {
  if (auto entry = routeEntry(service, services, activeServiceId)) return entry;
  return service;
}

ActiveServicePtr sharedOrGuestPreference(std::optional<T> protocol,
                                         const ActiveServiceList& services) {
  ActiveServiceList candidates;
  for (const auto& s : services) {
    if (s && (isShared(*s) || s->isGuest())) candidates.push_back(s);
  }
  if (candidates.empty()) return nullptr;
  for (const auto& s : candidates) {
    if (MyVPN::canConnect(*s, protocol)) return s;
  }
  for (const auto& s : candidates) {
    if (VPNProtocolFactory::hasAnyConfiguredProtocol(*s)) return s;
  }
  return candidates.front();
}

ActiveServicePtr firstConnectable(std::optional<T> protocol, const ActiveServiceList& list) {
  for (const auto& s : list) {
    if (MyVPN::canConnect(*s, protocol)) return s;
  }
  return list.empty() ? nullptr : list.front();
}

}  // namespace

ActiveServicePtr MyVPN::resolveSelectedService(std::optional<T> protocol,
                                               const ActiveServicePtr& current,
                                               const ActiveServiceList& given,
                                               const SelectionArgs& args) {
  ActiveServiceList services;
  for (const auto& s : given) {
    if (s) services.push_back(s);
  }
  if (services.empty()) return nullptr;
  if (!current && args.activeServiceId) {
    if (auto s = serviceWithId(services, *args.activeServiceId)) return s;
  }
  if (args.purchasedServiceId && !args.purchasedServiceId->empty()) {
    if (auto s = serviceWithId(services, *args.purchasedServiceId)) return s;
  }
  ActiveServiceList notFree;
  for (const auto& s : services) {
    if (!s->isFree()) notFree.push_back(s);
  }
  if (args.avoidFree) {
    if (current && !current->isFree()) {
      if (auto s = serviceWithId(services, current->id)) return s;
      return current;
    }
    if (args.lastConnectedServiceId) {
      if (auto s = serviceWithId(notFree, *args.lastConnectedServiceId)) return s;
    }
    return firstConnectable(protocol, notFree);
  }
  if (!current) {
    for (const auto& s : notFree) {
      if (s->access != "guest" && !s->isCorporate() && s->splitTunneling) return s;
    }
    if (args.lastConnectedServiceId) {
      if (auto s = serviceWithId(services, *args.lastConnectedServiceId))
        return withRouteEntry(s, services, args.activeServiceId);
      return sharedOrGuestPreference(protocol, services);
    }
    auto preference = sharedOrGuestPreference(protocol, services);
    const bool ownPaid = std::any_of(services.begin(), services.end(),
                                     [](const ActiveServicePtr& s) { return isOwnPaid(*s); });
    if (preference && !ownPaid) return preference;
    return firstConnectable(protocol, notFree.empty() ? services : notFree);
  }
  if (auto s = serviceWithId(services, current->id))
    return withRouteEntry(s, services, args.activeServiceId);
  auto preference = sharedOrGuestPreference(protocol, services);
  if (!preference || current->splitTunneling) return current;
  return preference;
}

std::optional<std::string> MyVPN::pinnedServiceId(const std::optional<std::string>& id,
                                                  const ActiveServiceList& services, bool pin) {
  if (!pin) return id;
  for (const auto& s : services) {
    if (s && s->splitTunneling) return s->id;
  }
  return std::nullopt;
}

std::optional<std::string> MyVPN::kestrixExclusionServiceId() {
  auto& s = state();
  if (s.activeServiceId) return s.activeServiceId;
  if (!s.homeSelectionHook) return std::nullopt;
  const auto selected = s.homeSelectionHook();
  if (!selected) return std::nullopt;
  return selected->id;
}

std::optional<T> MyVPN::activeProtocolType() {
  const auto& engine = state()._activeEngine;
  if (!engine) return std::nullopt;
  return engine->type();
}

// ---- the preferred protocol ----

Task<void> MyVPN::loadPreferredProtocol() {
  try {
    myVpnNeighbours().installServerFamilyWatch();
  } catch (...) {
  }
  const auto owner = slot();
  std::optional<std::string> stored;
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (prefs) stored = prefs->getString(kPreferredProtocolKey);
  } catch (...) {
    rethrowIfCancelled();
    co_return;  // a store that cannot be read leaves the state alone
  }
  if (!stored || owner != slot()) co_return;
  const auto type = vpnProtocolTypeFromMemberName(*stored);
  if (!type) co_return;
  owner->preferredProtocol = type;
  if (!owner->_activeEngine) owner->_selectedProtocol = *type;
}

namespace {

Task<void> writePreferred(std::optional<T> protocol) {
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (!prefs) co_return;
    if (protocol) {
      co_await prefs->setString(kPreferredProtocolKey, std::string(memberName(*protocol)));
    } else {
      co_await prefs->remove(kPreferredProtocolKey);
    }
  } catch (...) {
    rethrowIfCancelled();
    // Only a convenience: the next launch starts without it.
  }
}

}  // namespace

void MyVPN::rememberPreferredProtocol(T protocol) {
  state().preferredProtocol = protocol;
  spawn(writePreferred(protocol), "remember preferred protocol");
}

void MyVPN::clearPreferredProtocol() {
  state().preferredProtocol.reset();
  spawn(writePreferred(std::nullopt), "clear preferred protocol");
}

bool MyVPN::connectNeedsApiInWindow(const ActiveService& service, std::optional<T> protocol,
                                    bool preEnrolled, bool userInitiated) {
  if (service.isFree() && userInitiated) return true;
  if (corporateConnectUsesKestrix(service, state()._selectedProtocol, protocol)) return true;
  if (protocol == T::quelvoKestrix) return !preEnrolled;
  return false;
}

bool MyVPN::shouldSwitchKestrixNodeInPlace(const VpnEnginePtr&, const std::string&) {
  return false;
}

void MyVPN::trace(const std::string& text) { KillSwitchSettings::trace(text); }

bool MyVPN::_credentialsCurrent(const AccountRequestScope& scope, bool hadCredentials) {
  if (hadCredentials) return scope.isCurrent();
  return !MyAPI::_accessToken().has_value() && scope.isCurrentNativeSession();
}

}  // namespace quelvo
