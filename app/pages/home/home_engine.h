#pragma once
// What the home page reads and asks of the tunnel controller, and nothing else of it: the page
// holds a HomeEngine, so tests stand in for the controller with a scripted one.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/vpn_protocol_type.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_vpn/connect_result.h"
#include "services/my_vpn/disconnect_source.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/service_switch.h"
#include "services/my_vpn/tunnel_status.h"

namespace quelvo {

// One owned configuration-apply attempt as home sees it (VPNConfigurationApplyAttempt).
class HomeApplyAttempt {
 public:
  virtual ~HomeApplyAttempt() = default;
  virtual void finish() = 0;
  virtual bool cancelled() const = 0;
  // True when a connect was pending and is now cancelled.
  virtual bool cancelPendingConnect() = 0;
  // Stops the engine start this attempt owns; onRevision receives the stop's generation.
  virtual Task<bool> stopOwnedNativeAttempt(std::function<void(int64_t)> onRevision) = 0;
  // The engine's own attempt behind this one, when there is one.
  virtual ApplyAttemptPtr engineAttempt() const { return nullptr; }
};
using HomeApplyAttemptPtr = std::shared_ptr<HomeApplyAttempt>;

// The hold of one switch or move (SwitchHold): its reconnect runs inside it; finished once.
class HomeSwitchHold {
 public:
  virtual ~HomeSwitchHold() = default;
  virtual Task<void> run(std::function<Task<void>()> step) = 0;
  virtual Task<void> finish(bool owned) = 0;
  // It holds a reconnect hold or an app gate.
  virtual bool live() const { return false; }
  virtual Task<bool> rearm() { return readyTask(false); }
};
using HomeSwitchHoldPtr = std::shared_ptr<HomeSwitchHold>;

// A connection check's hold (MyVPN::holdForCheck): released once through the engine.
class HomeCheckHold {
 public:
  virtual ~HomeCheckHold() = default;
  // It carries a native traffic hold or an application gate of the reconnect hold.
  virtual bool gated() const { return false; }
  // The application's own traffic stays inside the hold (SwitchHold::appInsideHold).
  virtual bool appInsideHold() const { return false; }
};
using HomeCheckHoldPtr = std::shared_ptr<HomeCheckHold>;

class HomeEngine {
 public:
  virtual ~HomeEngine() = default;

  virtual Task<TunnelStatus> status() = 0;
  virtual Task<bool> disconnect(DisconnectSource source) = 0;
  virtual Task<ConnectResult> connect(ActiveServicePtr service, VPNProtocolType protocol) = 0;
  // Raised by every engine start, stop or cancelled configuration apply.
  virtual int64_t connectGeneration() const = 0;
  virtual int configurationApplyCount() const = 0;
  virtual std::optional<std::string> activeServiceId() const = 0;
  virtual std::optional<ConnectResult> lastConnectResult() const = 0;
  virtual std::optional<VPNProtocolType> selectedProtocol() const = 0;
  virtual bool splitTunnelActive() const = 0;
  // The engine's slot for the service home has selected.
  virtual std::function<ActiveServicePtr()>& selectionHook() = 0;

  // Pure rules of the controller; a stand-in keeps them.
  virtual ActiveServicePtr resolveSelectedService(std::optional<VPNProtocolType> protocol,
                                                  const ActiveServicePtr& current,
                                                  const ActiveServiceList& services,
                                                  const SelectionArgs& args);
  virtual std::optional<std::string> pinnedServiceId(const std::optional<std::string>& id,
                                                     const ActiveServiceList& services, bool pin);
  virtual void trace(const std::string& text);
  virtual bool isKillSwitchBlocked() const { return MyVPN::isKillSwitchBlocked(); }

  // ---- owned connects and stops; a stand-in that only scripts the calls above gets these ----
  virtual Task<TunnelStatus> readStatus(bool preserveUnknown, TunnelTest isCurrent);
  virtual Task<bool> stop(DisconnectSource source, bool keepReconnectHold);
  virtual HomeApplyAttemptPtr beginOwnedConfigurationApply(TunnelTest isCurrent);
  virtual Task<ConnectResult> connectOwned(ActiveServicePtr service, VPNProtocolType protocol,
                                           bool userInitiated, HomeApplyAttemptPtr attempt);
  virtual ConditionalStop captureCurrentConditionalStop(TunnelTest condition, std::string serviceId,
                                                        DisconnectSource source);
  // Polls every 300 ms for up to limit; true once the tunnel reads down.
  virtual Task<bool> waitUntilDisconnected(Duration limit, TunnelTest isCurrent);
  virtual bool canConnect(const ActiveService& service, std::optional<VPNProtocolType> protocol);
  virtual std::optional<std::string> connectBlockedReasonKey(
      const ActiveService& service, std::optional<VPNProtocolType> protocol);
  virtual std::optional<VPNProtocolType> activeProtocolType() const;

  // ---- protocol choice and switch ----
  virtual std::vector<VPNProtocolType> availableProtocolsForService(const ActiveService* service);
  // The engine's protocol for the next start (MyVPN::_selectedProtocol).
  virtual void setSelectedProtocol(VPNProtocolType protocol);
  virtual std::optional<VPNProtocolType> preferredProtocol() const;
  // The customer's choice: protocolPickedByUser and "vpn.preferred_protocol".
  virtual void rememberPreferredProtocol(VPNProtocolType protocol);
  // Automatic again: forgets the remembered protocol.
  virtual void clearPreferredProtocol();
  virtual Task<DataOrFailure<ActiveService>> loadServiceConfiguration(ActiveService service,
                                                                      VPNProtocolType protocol);
  virtual Task<HomeSwitchHoldPtr> holdForSwitch(ActiveService service, VPNProtocolType protocol);
  // The whole switch of a live tunnel to a service (services/my_vpn/service_switch.h); a stand-in
  // runs it over the calls above.
  virtual Task<void> switchToService(ServiceSwitchArgs args);
  // True when the daemon's availability map changed.
  virtual Task<bool> refreshDaemonProtocols();

  // ---- launch and recovery ----
  virtual Task<void> loadPreferredProtocol();
  virtual Task<void> restoreActiveService();
  virtual Task<bool> prepareKestrixRecovery(std::string serviceId, std::function<bool()> isCurrent);

  // ---- the automatic fixer ----
  // The intent generation of the last stop (MyVPN::_lastStopRevision).
  virtual int64_t lastStopRevision() const;
  virtual std::optional<std::string> latestFreeSessionId() const;
  // A stop that first asks beforeNativeStop (MyVPN::disconnect).
  virtual Task<bool> disconnectIf(DisconnectSource source, bool keepReconnectHold,
                                  TunnelTest beforeNativeStop);
  virtual Task<HomeCheckHoldPtr> holdForCheck(ActiveService service, VPNProtocolType protocol);
  virtual Task<void> endCheckHold(HomeCheckHoldPtr hold);
};

// The controller itself.
class MyVpnHomeEngine : public HomeEngine {
 public:
  using Connect = std::function<Task<ConnectResult>(ActiveServicePtr, VPNProtocolType)>;

  Task<TunnelStatus> status() override;
  Task<bool> disconnect(DisconnectSource source) override;
  Task<ConnectResult> connect(ActiveServicePtr service, VPNProtocolType protocol) override;
  int64_t connectGeneration() const override;
  int configurationApplyCount() const override;
  std::optional<std::string> activeServiceId() const override;
  std::optional<ConnectResult> lastConnectResult() const override;
  std::optional<VPNProtocolType> selectedProtocol() const override;
  bool splitTunnelActive() const override;
  std::function<ActiveServicePtr()>& selectionHook() override;

  Task<TunnelStatus> readStatus(bool preserveUnknown, TunnelTest isCurrent) override;
  Task<bool> stop(DisconnectSource source, bool keepReconnectHold) override;
  HomeApplyAttemptPtr beginOwnedConfigurationApply(TunnelTest isCurrent) override;
  Task<ConnectResult> connectOwned(ActiveServicePtr service, VPNProtocolType protocol,
                                   bool userInitiated, HomeApplyAttemptPtr attempt) override;
  ConditionalStop captureCurrentConditionalStop(TunnelTest condition, std::string serviceId,
                                                DisconnectSource source) override;
  Task<bool> waitUntilDisconnected(Duration limit, TunnelTest isCurrent) override;
  Task<HomeSwitchHoldPtr> holdForSwitch(ActiveService service, VPNProtocolType protocol) override;
  Task<void> switchToService(ServiceSwitchArgs args) override;
  Task<void> loadPreferredProtocol() override;
  Task<void> restoreActiveService() override;
  Task<bool> prepareKestrixRecovery(std::string serviceId,
                                    std::function<bool()> isCurrent) override;
  int64_t lastStopRevision() const override;
  std::optional<std::string> latestFreeSessionId() const override;
  Task<bool> disconnectIf(DisconnectSource source, bool keepReconnectHold,
                          TunnelTest beforeNativeStop) override;
  Task<HomeCheckHoldPtr> holdForCheck(ActiveService service, VPNProtocolType protocol) override;
  Task<void> endCheckHold(HomeCheckHoldPtr hold) override;

  // The controller's connect, put in when it exists; until then a connect fails.
  static Connect& connectService();
};

}  // namespace quelvo
