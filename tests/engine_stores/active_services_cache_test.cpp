#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "stores_fixture.h"

namespace quelvo::testing {
namespace {

using Services = ActiveServicesCacheService;

class ServicesCacheTest : public StoresTest {
 protected:
  std::optional<CachedActiveServices> cached() { return result(Services::getCached()); }
  std::string stored(const std::string& services,
                     const std::string& timestamp = R"("2026-01-01T00:00:00.000Z")",
                     const std::string& owner = R"("acc-1")") {
    std::string text = R"({"timestamp":)" + timestamp + R"(,"services":)" + services;
    if (!owner.empty()) text += R"(,"owner":)" + owner;
    return text + "}";
  }
  std::string oneService() { return "[" + service("7", "")->toJson().dump() + "]"; }
};

TEST_F(ServicesCacheTest, SaveWritesTimestampServicesAndOwnerPrivately) {
  clock.setWallClock(WallTime(std::chrono::microseconds(1'767'225'600'123'456)));
  finish(Services::save({service("7", "", kWireguard)}));
  const auto root = nlohmann::ordered_json::parse(dir.read(kActiveServicesCacheFile));
  std::vector<std::string> members;
  for (auto& [k, v] : root.items()) members.push_back(k);
  EXPECT_EQ(members, (std::vector<std::string>{"timestamp", "services", "owner"}));
  EXPECT_EQ(root["timestamp"], "2026-01-01T00:00:00.123456Z");
  EXPECT_EQ(root["owner"], "acc-1");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file(kActiveServicesCacheFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  clock.setWallClock(WallTime(std::chrono::milliseconds(1'767'225'600'120)));
  finish(Services::save({}));
  EXPECT_EQ(nlohmann::json::parse(dir.read(kActiveServicesCacheFile))["timestamp"],
            "2026-01-01T00:00:00.120Z");
  ASSERT_TRUE(Services::lastKnownForCurrentAccount());
  EXPECT_TRUE(Services::lastKnownForCurrentAccount()->empty());
}

TEST_F(ServicesCacheTest, StoredFormIsReadStrictly) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<size_t> count;  // none: no result
  };
  const Case cases[] = {
      {"valid", stored(oneService()), 1},
      {"empty list", stored("[]"), 0},
      {"microseconds", stored(oneService(), R"("2026-01-01T00:00:00.123456Z")"), 1},
      {"numeric timestamp", stored(oneService(), "1767225600000"), std::nullopt},
      {"unparsable timestamp", stored(oneService(), R"("yesterday")"), std::nullopt},
      {"missing timestamp", R"({"services":[],"owner":"acc-1"})", std::nullopt},
      {"string element", stored(R"([{"id":"7"},"x"])"), std::nullopt},
      {"services not a list", stored("{}"), std::nullopt},
      {"not an object", "[1]", std::nullopt},
      {"broken text", "{\"timestamp\":", std::nullopt},
      {"empty text", "", std::nullopt},
      {"too deep", std::string(80, '[') + std::string(80, ']'), std::nullopt},
      {"another owner", stored(oneService(), R"("2026-01-01T00:00:00.000Z")", R"("acc-2")"),
       std::nullopt},
      {"no owner (older build)", stored(oneService(), R"("2026-01-01T00:00:00.000Z")", ""),
       std::nullopt},
  };
  for (const auto& c : cases) {
    dir.write(kActiveServicesCacheFile, c.text);
    auto got = cached();
    ASSERT_EQ(got.has_value(), c.count.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(got->services.size(), *c.count) << c.name;
    }
  }
}

TEST_F(ServicesCacheTest, PrimeKeepsOnlyANonEmptyListOfTheCurrentOwner) {
  dir.write(kActiveServicesCacheFile, stored("[]"));
  finish(Services::prime());
  EXPECT_FALSE(Services::lastKnown());

  dir.write(kActiveServicesCacheFile,
            stored(oneService(), R"("2026-01-01T00:00:00.000Z")", R"("acc-2")"));
  finish(Services::prime());
  EXPECT_FALSE(Services::lastKnown()) << "another account's list must not show";

  dir.write(kActiveServicesCacheFile, stored(oneService()));
  finish(Services::prime());
  ASSERT_TRUE(Services::lastKnownForCurrentAccount());
  EXPECT_EQ(Services::lastKnownForCurrentAccount()->front()->id, "7");
  signIn("acc-2");
  EXPECT_FALSE(Services::lastKnownForCurrentAccount()) << "hidden once the account revision moved";
}

TEST_F(ServicesCacheTest, KeyringServesWithoutASupportFolderAndClearEmptiesEverything) {
  useSupportDir(false);
  finish(Services::save({service("7", "")}));
  ASSERT_TRUE(platform.keyring->entries.count(kActiveServicesCacheKey));
  auto got = cached();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->services.size(), 1u);

  useSupportDir(true);
  got = cached();
  ASSERT_TRUE(got) << "without a file the keyring copy still serves";
  EXPECT_EQ(got->services.front()->id, "7");
  finish(Services::save({service("8", "")}));
  EXPECT_TRUE(dir.exists(kActiveServicesCacheFile));
  got = cached();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->services.front()->id, "8") << "the file comes first";
  const int64_t epoch = Services::configurationGeneration();
  finish(Services::clear());
  EXPECT_EQ(Services::configurationGeneration(), epoch + 1);
  EXPECT_FALSE(dir.exists(kActiveServicesCacheFile));
  EXPECT_FALSE(platform.keyring->entries.count(kActiveServicesCacheKey));
  EXPECT_FALSE(cached());
  EXPECT_FALSE(Services::lastKnownForCurrentAccount());
}

TEST_F(ServicesCacheTest, AKeyringFailureIsLoggedAndSwallowed) {
  useSupportDir(false);
  platform.keyring->failNext = 3;  // keyring_error: logged; "unavailable" is no error
  finish(Services::save({service("7", "")}));
  EXPECT_FALSE(cached());
  finish(Services::clear());
  ASSERT_TRUE(Services::lastKnown() == std::nullopt);
}

TEST_F(ServicesCacheTest, ReconcileKeepsTheOldRecordOnlyForAPlainProtocollessRecord) {
  const auto previous = service("1", "", kWireguard);
  struct Case {
    std::string name;
    nlohmann::json fresh;
    bool keepsOld;
  };
  const Case cases[] = {
      {"plain, no protocols", nlohmann::json::object(), true},
      {"summary", {{"configuration_summary", true}}, false},
      {"provisioning", {{"provisioning", {{"started_at", "2026-01-01T00:00:00.000Z"}}}}, false},
      {"operation", {{"operation", {{"kind", "change_location"}, {"phase", "x"}}}}, false},
      {"has protocols", kWireguard, false},
  };
  for (const auto& c : cases) {
    const auto fresh = service("1", "", c.fresh);
    const auto out = Services::reconcile({fresh, service("2", "")}, {previous});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0] == previous, c.keepsOld) << c.name;
    EXPECT_EQ(out[1]->id, "2");
  }
  EXPECT_FALSE(Services::isResponseDegraded({service("1", "", {{"configuration_summary", true}})},
                                            CachedActiveServices{{previous}}));
  EXPECT_FALSE(Services::isResponseDegraded({service("9", "")}, CachedActiveServices{{previous}}));
  EXPECT_TRUE(Services::isResponseDegraded({service("1", "")}, CachedActiveServices{{previous}}));
}

TEST_F(ServicesCacheTest, RequestRefreshMovesEpochThenListenersThenEmptiesConfigurations) {
  finish(ServiceConfigurationCache::put("acc-1", service("42", "v1"), "vless", false, always()));
  int heard = 0;
  auto listening = Services::refreshRequests().addListener([&] { ++heard; });
  const int64_t epoch = Services::configurationGeneration();

  finish(Services::requestRefresh({.isCurrent = [] { return std::optional<bool>(false); }}));
  EXPECT_EQ(Services::configurationGeneration(), epoch);
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(ServiceConfigurationCache::keysInMemory().size(), 1u);

  auto stale = MyAPI::captureAccountRequestScope();
  signIn("acc-2");
  finish(Services::requestRefresh({.accountScope = stale}));
  EXPECT_EQ(Services::configurationGeneration(), epoch)
      << "a scope of the previous account does nothing";

  finish(Services::requestRefresh({.isCurrent = [] { return std::optional<bool>(); }}));
  EXPECT_EQ(Services::configurationGeneration(), epoch + 1);
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(ServiceConfigurationCache::keysInMemory().empty());
}

TEST_F(ServicesCacheTest, InvalidationDropsTheServiceThenRefreshes) {
  finish(ServiceConfigurationCache::put("acc-1", service("42", "v1"), "vless", false, always()));
  finish(ServiceConfigurationCache::put("acc-1", service("43", "v1"), "vless", false, always()));
  const int64_t epoch = Services::configurationGeneration();
  finish(Services::invalidateAfterReinstallOrChangeLocation("42"));
  EXPECT_EQ(Services::configurationGeneration(), epoch + 2);
  EXPECT_EQ(Services::refreshRequests().value(), 1);
  EXPECT_TRUE(ServiceConfigurationCache::keysInMemory().empty()) << "the refresh empties the rest";
}

}  // namespace
}  // namespace quelvo::testing
