#pragma once
// Signed in, the free tariff's routes on the fake backend (capabilities, a saved route, a signer
// the client trusts for the session profiles), the daemon offering the premium protocol.
#include <optional>

#include "fakes/free_vpn_routes.h"
#include "home/home_harness.h"
#include "services/free_vpn/free_vpn_connection.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"

namespace quelvo::testing {

inline nlohmann::json freeSavedConfig(nlohmann::json cityIds = {3, 7}) {
  return {{"city_ids", std::move(cityIds)},
          {"domestic_country_code", "RU"},
          {"split_rules", nlohmann::json::array()}};
}

class FreeConnectionFixture : public HomeHarness {
 protected:
  FreeConnectionFixture() {
    FreeVpnConnection::resetForTest();
    MyVPN::resetForTest();
    // The daemon's protocol offer is process-wide: each test starts without the last one's.
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    trust_.emplace(KestrixSigningKeys{{{sessions.signer.keyId, sessions.signer.publicKeyBase64()}},
                                      sessions.signer.domainLine});
    data = fakes::freeVpnSampleData();
    data.config = freeSavedConfig();
  }
  ~FreeConnectionFixture() override {
    clock.runUntilIdle();
    trust_.reset();
    FreeVpnConnection::resetForTest();
    MyVPN::resetForTest();
  }
  // The routes as the test set them up.
  void serve(const fakes::FreeVpnAnswers& answers = {}) {
    fakes::installFreeVpnRoutes(*backend, data);
    fakes::routeFreeVpnSessions(*backend, sessions);
    backend->on("GET", "/free-vpn/status", fakes::FakeResponse::success({{"session", nullptr}}));
    for (const auto& [key, response] : answers) {
      const auto space = key.find(' ');
      backend->on(key.substr(0, space), "/free-vpn/" + key.substr(space + 1), response);
    }
  }
  FreeAllocationResult allocate() {
    return await(FreeVpnConnection::allocateSavedDetailed([] { return true; }));
  }
  std::string reasonOf(const FreeAllocationResult& r) { return r.error ? r.error->reason : ""; }

  fakes::FreeVpnFakeData data;
  fakes::FreeVpnSessionRoutes sessions;

 private:
  std::optional<KestrixSigningKeysOverride> trust_;
};

}  // namespace quelvo::testing
