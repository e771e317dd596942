// The premium engine's native channel. On this desktop the daemon runs every tunnel and the runner
// registers no handler for "<app id>/kestrix", so each call takes its fallback; the calls stay so
// that a platform with a native engine answers them unchanged.
#include <exception>

#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/protocols/kestrix_failure_texts.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"

namespace quelvo {

namespace {

constexpr const char* kStatusMethod = "status";
constexpr const char* kDiagnosticsMethod = "diagnostics";
constexpr const char* kClearDiagnosticsMethod = "clearDiagnostics";
constexpr const char* kRouteCheckMethod = "routeCheck";

// The channel's answer, none without a registry, a handler or a success.
Task<std::optional<EncodableValue>> invokeKestrix(std::string method) {
  auto* registry = PluginRegistry::current();
  if (registry == nullptr) co_return std::nullopt;
  try {
    const MethodChannel channel(registry->messenger(), appChannel("kestrix"));
    auto call = channel.invoke(method);
    const MethodResult result = co_await call;
    if (!result.isSuccess()) co_return std::nullopt;
    co_return result.value();
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

const EncodableValue* member(const EncodableMap& map, const char* key) {
  const auto it = map.find(EncodableValue(std::string(key)));
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

Task<ConnectResult> KestrixVPNProtocol::connect(std::string /*configText*/) {
  co_return ConnectResult(ConnectResultReason::platformRejected,
                          std::string(kestrix_refusal::code(KestrixRefusal::nativeUnavailable)) +
                              ": the daemon runs the tunnel");
}

Task<bool> KestrixVPNProtocol::disconnect(std::string /*source*/) { co_return true; }

Task<TunnelStatus> KestrixVPNProtocol::status() {
  auto call = invokeKestrix(kStatusMethod);
  const auto reply = co_await call;
  const std::string* text = reply ? reply->asString() : nullptr;
  if (text == nullptr) co_return TunnelStatus::unknown;
  if (*text == "connected") co_return TunnelStatus::connected;
  if (*text == "connecting") co_return TunnelStatus::connecting;
  if (*text == "disconnecting") co_return TunnelStatus::disconnecting;
  if (*text == "disconnected") co_return TunnelStatus::disconnected;
  co_return TunnelStatus::unknown;
}

Task<std::vector<std::string>> KestrixVPNProtocol::diagnostics() {
  auto call = invokeKestrix(kDiagnosticsMethod);
  const auto reply = co_await call;
  std::vector<std::string> lines;
  const auto* list = reply ? reply->getIf<EncodableList>() : nullptr;
  if (list == nullptr) co_return lines;
  // A list holding anything but texts is the wrong shape: nothing of it is read.
  for (const auto& item : *list) {
    const auto* text = item.asString();
    if (text == nullptr) co_return std::vector<std::string>{};
    lines.push_back(*text);
  }
  co_return lines;
}

Task<void> KestrixVPNProtocol::clearDiagnostics() {
  auto call = invokeKestrix(kClearDiagnosticsMethod);
  co_await call;
}

Task<std::optional<bool>> KestrixVPNProtocol::routesCaptured() {
  auto call = invokeKestrix(kRouteCheckMethod);
  const auto reply = co_await call;
  const auto* map = reply ? reply->getIf<EncodableMap>() : nullptr;
  if (map == nullptr) co_return std::nullopt;
  const auto* known = member(*map, "known");
  if (known == nullptr || known->getIf<bool>() == nullptr || !*known->getIf<bool>()) {
    co_return std::nullopt;
  }
  const auto* captured = member(*map, "captured");
  co_return captured != nullptr && captured->getIf<bool>() != nullptr&& * captured->getIf<bool>();
}

TunnelAdapterState KestrixVPNProtocol::tunnelAdapterState() { return TunnelAdapterState::unknown; }

bool KestrixVPNProtocol::nativeAvailable() { return LinuxDaemonVPNProtocol::daemonOffers(); }

Task<void> KestrixVPNProtocol::settleAlwaysOnForgetDebt(std::string /*accountKey*/) { co_return; }

Task<bool> KestrixVPNProtocol::forgetAlwaysOnOrOwe(std::string /*accountKey*/) { co_return true; }

}  // namespace quelvo
