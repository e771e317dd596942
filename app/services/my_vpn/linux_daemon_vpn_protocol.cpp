#include "services/my_vpn/linux_daemon_vpn_protocol.h"

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "foundation/single_flight.h"
#include "kestrix/core/guard/profile_guard.h"
#include "models/lenient_text.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/daemon_presence.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {
namespace {

struct CachedStatus {
  DaemonReply reply;
  MonoTime at;
};

// Shared by every engine object.
struct ProcessState {
  std::optional<CachedStatus> status;
  // Moves on every clear, so a status asked after a start or stop never joins or stores one sent
  // before.
  uint64_t statusGeneration = 0;
  SingleFlight<uint64_t, DaemonReply> statusFlight;
  std::map<std::string, bool> availability;
  std::optional<std::string> lastProtocolsError;
  bool protocolsChecked = false;
};

ProcessState& process() {
  static ProcessState state;
  return state;
}

Task<DaemonReply> fetchStatus(uint64_t generation) {
  DaemonReply reply = co_await DaemonClient::status();
  auto& p = process();
  if (p.statusGeneration == generation) p.status = CachedStatus{reply, scheduler().now()};
  co_return reply;
}

Task<DaemonReply> statusReply() {
  auto& p = process();
  if (p.status && scheduler().now() - p.status->at < kDaemonStatusCacheLife)
    return readyTask(p.status->reply);
  const uint64_t generation = p.statusGeneration;
  return p.statusFlight.run(generation, [generation] { return fetchStatus(generation); });
}

Task<bool> syncSessionSafely() {
  bool accepted = false;
  try {
    accepted = co_await linuxDaemonEngineHooks().syncDaemonSession();
  } catch (const std::exception& e) {
    logLine(LogLevel::debug, std::string("[daemon] session hand-over failed: ") + e.what());
  } catch (...) {
    rethrowIfCancelled();
    logLine(LogLevel::debug, "[daemon] session hand-over failed");
  }
  co_return accepted;
}

Task<BlockNoticePtr> prepareNoticeSafely(EngineScope scope, std::function<bool()> isCurrent,
                                         std::string configText, std::string serviceId) {
  BlockNoticePtr descriptor;
  try {
    descriptor = co_await linuxDaemonEngineHooks().prepareBlockNotice(scope, std::move(isCurrent),
                                                                      configText, serviceId);
  } catch (...) {
    rethrowIfCancelled();
    descriptor = nullptr;
  }
  co_return descriptor;
}

std::string prefixed(const char* prefix, const DaemonReply& reply) {
  return std::string(prefix) + ": " + reply.message().value_or("");
}

// A daemon that could not be reached, or not by this user: the platform refused the tunnel.
std::optional<ConnectResult> unreachableResult(const DaemonReply& reply) {
  if (reply.hasCode(kDaemonUnavailable)) {
    return ConnectResult(ConnectResultReason::platformRejected,
                         prefixed(kLinuxDaemonNotRunning, reply));
  }
  if (reply.hasCode(kDaemonPermissionDenied)) {
    return ConnectResult(ConnectResultReason::platformRejected,
                         prefixed(kLinuxDaemonAccessDenied, reply));
  }
  return std::nullopt;
}

// A member of the reply's data in its text form; empty when the data has none.
std::string dataText(const DaemonReply& reply, const char* key) {
  const auto data = reply.dataMap();
  auto it = data.find(key);
  return it == data.end() ? std::string() : jsonTextForm(*it);
}

}  // namespace

std::shared_ptr<LinuxDaemonVPNProtocol> LinuxDaemonVPNProtocol::create(VPNProtocolType type) {
  return std::shared_ptr<LinuxDaemonVPNProtocol>(new LinuxDaemonVPNProtocol(type));
}

void LinuxDaemonVPNProtocol::retirePendingBlockNotice() {
  if (!pendingBlockNotice_) return;
  auto descriptor = std::move(pendingBlockNotice_);
  pendingBlockNotice_ = nullptr;
  linuxDaemonEngineHooks().retireBlockNotice(descriptor);
}

Task<ConnectResult> LinuxDaemonVPNProtocol::connect(std::string configText) {
  auto self = shared_from_this();
  const EngineScope scope = linuxDaemonEngineHooks().captureScope();
  const uint64_t attempt = ++attemptCounter_;
  retirePendingBlockNotice();
  if (trimText(configText).empty()) co_return ConnectResult::emptyConfig();
  // Checked before anything reaches the daemon, so a refused profile never touches it.
  auto guarded = kestrix::core::guard::guardProfile(wireName(type_), configText);
  if (!guarded.accepted())
    co_return ConnectResult(ConnectResultReason::invalidConfig, guarded.refusal);
  configText = std::move(*guarded.text);

  const bool sessionAccepted = co_await syncSessionSafely();
  const bool premium = type_ == VPNProtocolType::quelvoKestrix;
  if (premium && !sessionAccepted) {
    const DaemonReply version = co_await DaemonClient::version();
    co_return resultForSessionFailure(version);
  }

  clearStatusCache();
  BlockNoticePtr descriptor;
  if (premium) {
    std::weak_ptr<LinuxDaemonVPNProtocol> weak = self;
    auto isCurrent = [weak, attempt, scope] {
      auto engine = weak.lock();
      return engine && engine->attemptCounter_ == attempt &&
             (!scope.isCurrent || scope.isCurrent());
    };
    descriptor =
        co_await prepareNoticeSafely(scope, isCurrent, configText, serviceId_.value_or(""));
  }
  pendingBlockNotice_ = descriptor;

  DaemonConnectRequest request;
  request.appRoutes = appRoutesForLinux(appRoutes_);
  if (descriptor) request.blockNoticeConfiguration = descriptor->configuration;
  request.killSwitch =
      co_await KillSwitchSettings::isEnabled() ? std::optional<bool>(true) : std::nullopt;
  request.companyActivityVersion =
      linuxDaemonEngineHooks().companyActivityVersion(serviceId_.value_or(""));
  request.configText = configText;
  request.protocol = std::string(wireName(type_));
  request.serviceId = serviceId_;

  const DaemonReply reply = co_await DaemonClient::connect(request);
  clearStatusCache();
  if (reply.ok()) {
    if (descriptor) {
      const auto data = reply.dataMap();
      linuxDaemonEngineHooks().blockNoticeReady(
          descriptor, data.value("block_notice_receipt", nlohmann::json()));
    }
    co_return ConnectResult::success();
  }
  if (descriptor) {
    if (pendingBlockNotice_ == descriptor) pendingBlockNotice_ = nullptr;
    linuxDaemonEngineHooks().retireBlockNotice(descriptor);
  }
  logLine(LogLevel::debug, "Linux daemon connect refused: " + reply.toString());
  co_return resultForRefusal(reply);
}

Task<bool> LinuxDaemonVPNProtocol::disconnect(std::string source) {
  auto self = shared_from_this();
  ++attemptCounter_;
  retirePendingBlockNotice();
  clearStatusCache();
  const DaemonReply reply = co_await DaemonClient::disconnect(std::move(source));
  clearStatusCache();
  co_return reply.ok() || reply.hasCode("not_running");
}

Task<TunnelStatus> LinuxDaemonVPNProtocol::status() {
  const VPNProtocolType type = type_;
  const DaemonReply reply = co_await statusReply();
  co_return statusFromReply(reply, type);
}

Task<TunnelStatus> LinuxDaemonVPNProtocol::tunnelState() {
  const DaemonReply reply = co_await statusReply();
  co_return stateFromReply(reply);
}

TunnelStatus LinuxDaemonVPNProtocol::stateFromReply(const DaemonReply& reply) {
  if (!reply.ok()) return TunnelStatus::unknown;
  const std::string state = dataText(reply, "state");
  if (state == "connected") return TunnelStatus::connected;
  if (state == "connecting" || state == "reconnecting") return TunnelStatus::connecting;
  if (state == "disconnected" || state == "failed") return TunnelStatus::disconnected;
  return TunnelStatus::unknown;
}

TunnelStatus LinuxDaemonVPNProtocol::statusFromReply(const DaemonReply& reply,
                                                     VPNProtocolType engineType) {
  const TunnelStatus status = stateFromReply(reply);
  if (status == TunnelStatus::connected || status == TunnelStatus::connecting) {
    const std::string protocol = dataText(reply, "protocol");
    if (!protocol.empty()) {
      const auto running = VPNProtocolFactory::typeFromBackendName(protocol);
      if (running && *running != engineType)
        return TunnelStatus::disconnected;  // another engine's tunnel
    }
  }
  return status;
}

ConnectResult LinuxDaemonVPNProtocol::resultForRefusal(const DaemonReply& reply) {
  using R = ConnectResultReason;
  const std::string code = reply.code().value_or("");
  const auto& message = reply.message();
  if (code == "bad_request" || code == "no_such_protocol" || code == "no_such_service") {
    return ConnectResult(R::invalidConfig, message);
  }
  if (code == kDaemonTimeout)
    return ConnectResult(R::timeout, prefixed(kLinuxDaemonNotAnswering, reply));
  if (code == "tunnel_failed") return ConnectResult(R::timeout, message);
  if (auto unreachable = unreachableResult(reply)) return *unreachable;
  if (code == "not_supported" || code == "unknown_method" || code == "version_mismatch") {
    return ConnectResult(R::platformRejected, message);
  }
  return ConnectResult(R::unknown, message);
}

ConnectResult LinuxDaemonVPNProtocol::resultForSessionFailure(const DaemonReply& versionReply) {
  if (!versionReply.ok()) {
    if (auto unreachable = unreachableResult(versionReply)) return *unreachable;
  }
  return ConnectResult::sessionRequired();
}

Task<bool> LinuxDaemonVPNProtocol::refreshDaemonProtocols() {
  std::optional<DaemonReply> reply;
  try {
    reply = co_await DaemonClient::protocolsList();
  } catch (const std::exception& e) {
    logLine(LogLevel::debug,
            std::string("LinuxDaemonVPNProtocol.refreshDaemonProtocols: ") + e.what());
    co_return false;
  }
  auto& p = process();
  p.protocolsChecked = true;
  if (!reply->ok()) {
    p.lastProtocolsError = reply->code().value_or(kDaemonTransport);
    co_return false;
  }
  p.lastProtocolsError.reset();
  std::map<std::string, bool> next;
  for (const auto& item : reply->dataList()) {
    auto name = item.find("name");
    if (name == item.end() || name->is_null()) continue;
    const std::string key = normalisedName(jsonTextForm(*name));
    if (key.empty()) continue;
    auto available = item.find("available");
    next[key] = available != item.end() && available->is_boolean() && available->get<bool>();
  }
  const bool changed = next != p.availability;
  p.availability = std::move(next);
  co_return changed;
}

bool LinuxDaemonVPNProtocol::daemonOffers() {
  const auto& a = process().availability;
  auto it = a.find(std::string(wireName(VPNProtocolType::quelvoKestrix)));
  return it != a.end() && it->second;
}

const std::map<std::string, bool>& LinuxDaemonVPNProtocol::daemonAvailability() {
  return process().availability;
}
const std::optional<std::string>& LinuxDaemonVPNProtocol::lastProtocolsError() {
  return process().lastProtocolsError;
}
bool LinuxDaemonVPNProtocol::protocolsChecked() { return process().protocolsChecked; }

void LinuxDaemonVPNProtocol::clearStatusCache() {
  auto& p = process();
  p.status.reset();
  ++p.statusGeneration;
}

void LinuxDaemonVPNProtocol::resetProcessStateForTesting() {
  auto& p = process();
  clearStatusCache();
  DaemonPresence::resetForTest();
  p.availability.clear();
  p.lastProtocolsError.reset();
  p.protocolsChecked = false;
}

}  // namespace quelvo
