#pragma once
// The connect road over the fake daemon with a signed-in client against the fake backend: company
// policies, the services list and the split-tunnel failure events are the test's to steer.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fakes/fake_backend.h"
#include "features/business/corporate_activity_notice.h"
#include "models/record_json.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_vpn/split/split_tunnel_connect.h"
#include "tunnel/connect_fixture.h"

namespace quelvo::testing_support {

// {"client_id":"acc-1"}, unsigned.
inline const std::string kPolicyToken = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a";

struct SplitFailure {
  std::optional<std::string> detail;
  std::string reason;
  int64_t rules;
};

inline std::vector<SplitFailure>*& splitFailures() {
  static std::vector<SplitFailure>* failures = nullptr;
  return failures;
}

// A share link the parser reads; `host` tells exits apart.
inline std::string vlessLink(const std::string& host) {
  return "vless://6f1c3a52-8e0b-4d7e-9a51-000000000001@" + host + ":443?security=tls&sni=" + host;
}

inline ActiveService withLink(const std::string& id, const std::string& protocol,
                              const std::string& link, bool summary = false) {
  ActiveService service = withProfile(id, protocol, "client_url_txt", link);
  service.configurationSummary = summary;
  return service;
}

inline ActiveServicePtr shared(ActiveService service) {
  return std::make_shared<const ActiveService>(std::move(service));
}

class EnginePolicyTest : public ConnectFixture {
 protected:
  EnginePolicyTest() : backend(fakes::FakeBackend::started()) {
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::_setAccessToken(kPolicyToken);
    resetAccountCallsForTest();
    CorporateActivityNotice::resetForTest();
    SplitTunnelNeighbours::resetForTest();
    splitFailures() = &failures;
    splitTunnelNeighbours().connectFailed.replace(
        [](std::optional<std::string> detail, std::string reason, int64_t rules) {
          splitFailures()->push_back({std::move(detail), std::move(reason), rules});
          return readyTask();
        });
  }
  ~EnginePolicyTest() override {
    clock.runUntilIdle();
    SplitTunnelNeighbours::resetForTest();
    CorporateActivityNotice::resetForTest();
    resetAccountCallsForTest();
    splitFailures() = nullptr;
    MyAPI::resetForTest();
    backend.reset();
  }

  void serveServices(const std::vector<ActiveService>& services) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& s : services) list.push_back(record_json::plain(s.toJson()));
    backend->on("GET", "/services/active",
                fakes::FakeResponse::json(200, {{"status", "success"}, {"data", list}}));
  }

  std::unique_ptr<fakes::FakeBackend> backend;
  std::vector<SplitFailure> failures;
};

}  // namespace quelvo::testing_support
