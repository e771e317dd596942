/*
 * Gives the service configuration tests a clean start: preferences, the port state and both
 * service caches are reset around each test, and engine files go to a temporary directory.
 */
#pragma once
// The account calls' fixture plus a temporary configuration cache and fresh services epoch.
#include <nlohmann/json.hpp>

#include "records/account_calls_fixture.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_api/service_configuration_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/stores/engine_files.h"
#include "services/my_vpn/stores/service_configuration_cache.h"
#include "services/prefs/prefs.h"
#include "support/temp_dir.h"

namespace quelvo::testing {

class ConfigCallsTest : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    Prefs::resetForTest();
    KestrixApi::resetForTest();
    ServiceConfigurationCache::resetForTest();
    ActiveServicesCacheService::resetForTest();
    // The path is captured by value, so the hook does not depend on dir itself.
    setEngineSupportDirForTest([path = dir.str()] { return std::optional<std::string>(path); });
    MyAPI::hooks().diagnostics.deferAuthRetry = [this](const RequestPtr&) { ++deferred; };
  }
  void TearDown() override {
    // Work still queued on the fake clock runs first, while the caches and the base fixture are
    // still set up. The base is torn down last, in reverse of SetUp.
    clock.runUntilIdle();
    setEngineSupportDirForTest({});
    ServiceConfigurationCache::resetForTest();
    ActiveServicesCacheService::resetForTest();
    KestrixApi::resetForTest();
    Prefs::resetForTest();
    AccountCallsTest::TearDown();
  }

  TempDir dir;
  int deferred = 0;  // 401s whose diagnostics were left open for a retry
};

}  // namespace quelvo::testing
