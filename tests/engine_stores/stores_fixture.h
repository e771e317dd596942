/*
 * Gives the store tests a base class that returns the process-wide stores to their initial state
 * around each test, plus builders for tokens and service records. Store operations return tasks
 * that advance on the fake scheduler, so result and finish run it until idle before they read the
 * outcome. A test that wants to act between two steps keeps the task and passes it to one of them
 * later.
 */
#pragma once
// Fake time, fresh preferences, a fake keyring, a temporary support folder and a signed-in owner.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "fake/fake_platform.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/stores/engine_files.h"
#include "services/my_vpn/stores/new_service_watch.h"
#include "services/my_vpn/stores/service_configuration_cache.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/my_vpn/stores/vpn_desired_state.h"
#include "services/prefs/prefs.h"
#include "support/temp_dir.h"

namespace quelvo::testing {

// The owner travels as the token's client id.
inline std::string tokenFor(const std::string& owner) {
  return fakes::makeUnsignedJwt(fakes::JwtClaims{.clientId = owner});
}

// A service record as the backend writes it; `extra` members are merged in.
inline ActiveServicePtr service(const std::string& id, const std::string& version = "v1",
                                const nlohmann::json& extra = nlohmann::json::object()) {
  RecordJson j = RecordJson::parse(
      R"({"service_tier":"personal","vpn_tier":"personal","split_tunneling":false,"location":"",)"
      R"("ipv6_available":false,"ipv4_disable_available":false,"ipv4_enabled":true,"ipv6_enabled":false,)"
      R"("date_renews":"","auto_renew":false,"access":"owner","relay_enabled":false,"relay_billing_supported":false})");
  j["id"] = id;
  // An empty version leaves the member out altogether instead of storing empty text.
  if (!version.empty()) j["configuration_version"] = version;
  // Runs last, so extra can replace a default as well as add a member.
  for (auto& [k, v] : extra.items()) j[k] = RecordJson::parse(v.dump());
  return std::make_shared<const ActiveService>(ActiveService::fromJson(j));
}

// Meant for the extra argument of service. The additional pair of braces makes protocols an array
// holding one object.
inline const nlohmann::json kWireguard = {
    {"protocols",
     {{{"id", "wireguard"},
       {"name", "WireGuard"},
       {"artefacts", {{"peer1_conf", "W0ludGVyZmFjZV0="}}}}}}};

class StoresTest : public ::testing::Test {
 protected:
  StoresTest() {
    Prefs::resetForTest();
    MyAPI::resetForTest();
    ServiceConfigurationCache::resetForTest();
    ActiveServicesCacheService::resetForTest();
    VpnConnectionHistory::resetForTest();
    NewServiceWatch::resetForTest();
    VpnDesiredState::resetForTest();
    useSupportDir(true);
    // Has to follow MyAPI::resetForTest, which would otherwise undo the sign-in.
    signIn("acc-1");
  }
  ~StoresTest() override {
    // Lets queued steps finish while the folder and the stores' state still exist; otherwise they
    // could run against stores already reset.
    clock.runUntilIdle();
    setEngineSupportDirForTest({});
    ServiceConfigurationCache::resetForTest();
    ActiveServicesCacheService::resetForTest();
    VpnConnectionHistory::resetForTest();
    NewServiceWatch::resetForTest();
    VpnDesiredState::resetForTest();
    MyAPI::resetForTest();
    Prefs::resetForTest();
  }

  void useSupportDir(bool present) {
    if (present) {
      // Copies the path, so the provider does not depend on the fixture's lifetime.
      setEngineSupportDirForTest([path = dir.str()] { return std::optional<std::string>(path); });
    } else {
      setEngineSupportDirForTest([] { return std::optional<std::string>(); });
    }
  }
  void signIn(const std::string& owner) {
    MyAPI::_setAccessToken(tokenFor(owner));
    MyAPI::_raiseAccountRevision();
  }

  template <class T>
  T result(Task<T> task) {
    clock.runUntilIdle();
    // EXPECT, because gtest's ASSERT macros need a function that returns void. finish can use
    // ASSERT and so never calls get on an unfinished task.
    EXPECT_TRUE(task.done());
    return task.get();
  }
  void finish(Task<void> task) {
    clock.runUntilIdle();
    ASSERT_TRUE(task.done());
    task.get();
  }
  Prefs& prefs() { return *result(Prefs::instance()); }

  // Declared first and so destroyed last, after the platform and the folder.
  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  TempDir dir;
};

inline std::function<bool()> always() {
  return [] { return true; };
}

}  // namespace quelvo::testing
