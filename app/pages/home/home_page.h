#pragma once
// The home screen: the application's main loop for the tunnel and the model of what home draws.
// The controller half; the view (pages/home/view) draws it.
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "foundation/task.h"
#include "models/vpn_protocol_catalog.h"
#include "pages/home/home_engine.h"
#include "services/my_api/data_or_failure.h"
#include "widgets/element.h"

namespace quelvo {

// The window trial offer (TrialWelcome::loadWindowOffer), as a record; none when there is nothing.
using HomeRecordLoader = std::function<Task<std::optional<nlohmann::json>>()>;
// The protocol catalogue (ServiceApi::getProtocolCatalog).
using HomeCatalogLoader = std::function<Task<DataOrFailure<VpnProtocolCatalog>>()>;

struct HomePageOptions {
  HomeRecordLoader windowTrialOfferLoader;
  HomeCatalogLoader protocolCatalogLoader;
  // The tunnel controller (MyVPN when none).
  std::shared_ptr<HomeEngine> engine;
};

class HomePage : public StatefulWidget {
 public:
  static constexpr auto connectWatchdogTimeout = std::chrono::seconds(30);
  static constexpr auto splitConnectWatchdogTimeout = std::chrono::seconds(90);
  static constexpr auto connectMaxInFlightWait = std::chrono::seconds(45);
  static constexpr auto osRestoreHeadStart = std::chrono::seconds(90);
  static constexpr auto disconnectReleasePollInterval = std::chrono::milliseconds(500);
  static constexpr auto reconnectInPlaceGrace = std::chrono::seconds(180);
  static constexpr auto tunnelRecoveryRetryDelay = std::chrono::seconds(3);
  static constexpr auto autofixWindowLimit = std::chrono::seconds(110);
  static constexpr auto autofixRestoreLimit = std::chrono::seconds(35);

  static constexpr std::chrono::seconds watchdogTimeoutFor(bool splitTunnel) {
    return splitTunnel ? splitConnectWatchdogTimeout : connectWatchdogTimeout;
  }
  // The engine refused the resume for good: the failure text names a lasting cause.
  static bool resumeRefusedForGood(std::string_view failure);
  // The connect watch leaves a premium tunnel alone while the device has no network.
  static Task<bool> watchdogSparesOfflineTunnel(bool stillCarriesTraffic,
                                                std::function<Task<bool>()> deviceHasNetwork,
                                                VPNProtocolType protocol);

  explicit HomePage(HomePageOptions options = {}) : options_(std::move(options)) {}
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "HomePage"; }
  const HomePageOptions& options() const { return options_; }

 private:
  HomePageOptions options_;
};

Widget MakeHomePage(HomePageOptions options = {});

}  // namespace quelvo
