/*
 * Runs a connect against the fake daemon while the calls to its neighbours are answered and
 * recorded on the spot. The seams take functions without captures, so they reach the running
 * test's record through the static pointer behind connectRecord. The fixture sets that pointer
 * before it installs the seams and clears it at the end. A test fills in the answers first, drives
 * the connect, then reads the record and the daemon's requests.
 */
#pragma once
// A connect against the fake daemon: the connect's neighbours recorded through captureless seams,
// and service records with real profile texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profiles/profile_fixtures.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"
#include "services/my_vpn/vpn_port_ladder.h"
#include "tunnel_fixture.h"

namespace quelvo::testing_support {

struct ReportedAttempt {
  std::string attemptId;
  VpnBridgeOutcome outcome;
  int64_t port;
  std::string protocol;
  std::string serviceId;
};

// What the seams saw; one fixture at a time owns it.
struct ConnectRecord {
  std::vector<ReportedAttempt> reports;
  std::vector<std::string> configurationKeys;
  int allocations = 0;
  std::vector<FreeAllocation> allocationAnswers;  // in order; the last repeats
  std::optional<ActiveService> configurationAnswer;
};

// Returns a reference to the pointer so the fixture can set it. It is null outside a fixture, so
// the seams may run only while one is alive.
inline ConnectRecord*& connectRecord() {
  static ConnectRecord* record = nullptr;
  return record;
}

inline ActiveService withProfile(const std::string& id, const std::string& protocol,
                                 const std::string& kind, const std::string& profile,
                                 std::string tier = "personal") {
  ActiveServiceFields f;
  f.id = id;
  f.location = "Amsterdam";
  f.vpnTier = tier;
  // The typed tier is set only for "free"; for other tiers the text alone is filled in.
  if (tier == "free") f.serviceTier = ConsumerVpnTier::free;
  f.protocols = {testing::record(protocol, {{kind, testing::b64(profile)}})};
  return ActiveService(std::move(f));
}

inline std::string quelvoOn(int port) {
  std::string text = testing::quelvoProfile();
  return VpnPortLadder::withEndpointPort(text, port);
}

class ConnectFixture : public TunnelFixture {
 protected:
  ConnectFixture() {
    MyVpnConnectNeighbours::resetForTest();
    connectRecord() = &record;
    auto& n = myVpnConnectNeighbours();
    n.diagnosticsReportAttempt.replace([](AccountRequestScope, std::string id,
                                          VpnBridgeOutcome outcome, std::optional<std::string>,
                                          int64_t port, std::optional<std::string>,
                                          std::function<bool()>, std::string protocol,
                                          std::string serviceId, std::function<bool()>) {
      connectRecord()->reports.push_back({id, outcome, port, protocol, serviceId});
    });
    n.allocateSavedDetailed.replace([](std::function<bool()>) {
      auto* r = connectRecord();
      // Two answers serve calls 0, 1 and 2 as 0, 1 and 1. The list needs at least one answer
      // before a connect allocates.
      const auto index = std::min<size_t>(r->allocations, r->allocationAnswers.size() - 1);
      ++r->allocations;
      return readyTask(r->allocationAnswers.at(index));
    });
    n.getServiceConfiguration.replace([](ActiveService, std::string key, AccountRequestScope,
                                         std::function<bool()>) {
      auto* r = connectRecord();
      r->configurationKeys.push_back(key);
      // Without a prepared answer the load fails as an expected failure, so a test that needs a
      // configuration has to supply one.
      if (!r->configurationAnswer) {
        return readyTask(DataOrFailure<ActiveService>::expected(UserText::of("no such profile")));
      }
      return readyTask(DataOrFailure<ActiveService>::data(*r->configurationAnswer));
    });
  }
  ~ConnectFixture() override {
    // The seams go first, so none of them is left installed once the pointer becomes null.
    MyVpnConnectNeighbours::resetForTest();
    connectRecord() = nullptr;
  }

  Task<bool> connect(const ActiveService& service, ConnectArgs args = {}) {
    return MyVPN::connectService(service, std::move(args));
  }
  nlohmann::json connectParams(size_t n) { return daemon->requests("connect").at(n).params; }

  ConnectRecord record;
};

}  // namespace quelvo::testing_support
