#include "features/nopay/boot/nopay_boot.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "endpoints/endpoint_fixture.h"
#include "endpoints/test_resolver.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "features/nopay/boot/nopay_binding_headers.h"
#include "features/nopay/nopay_install.h"
#include "services/my_api/nopay_spki.h"
#include "services/startup/startup_seams.h"
#include "support/nopay/nopay_test_runtime.h"

namespace quelvo {
namespace {

using fakes::FakeBackend;
using fakes::FakeResponse;
using nlohmann::json;

Door pinnedDoor(const std::string& host, std::optional<std::string> pin = std::nullopt) {
  Door d = Door::forHost(host);
  d.id = 7;
  d.spkiSha256 = std::move(pin);
  return d;
}

class NopayBootTest : public testing::EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    NopayBoot::resetForTest();
  }
  void TearDown() override {
    NopayBoot::resetForTest();
    EndpointTest::TearDown();
  }
  void signIn(const std::string& clientId, const std::string& sid) {
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = clientId, .sid = sid}));
    MyAPI::_raiseAccountRevision();
  }
  void cacheAnOffer() {
    Prefs* p = await(Prefs::instance());
    json record = {{"v", 2}, {"saved_at", 1}, {"account", ""}, {"offer", json::object()}};
    (void)await(p->setString(kNopayOfferCacheKey, record.dump()));
  }
  bool offerCached() {
    clock.runUntilIdle();
    return Prefs::current()->containsKey(kNopayOfferCacheKey);
  }
  void useDoors(std::vector<Door> doors, NopayDoorsScope scope) {
    await(NopayBoot::doors().update(std::move(doors), scope));
  }
};

TEST_F(NopayBootTest, TheStartUpSeamInstallsTheBootOnceAndASecondInstallChangesNothing) {
  installNopayNeighbours();
  EXPECT_FALSE(NopayBoot::installed());
  startupSeams().installNopayBoot();
  EXPECT_TRUE(NopayBoot::installed());
  ASSERT_TRUE(NopayBoot::signInBindingHook());
  NopayOfferCache* cache = &NopayBoot::offerCache();
  NopayDoorList* doors = &NopayBoot::doors();
  // A second install neither replaces the hooks nor adds a listener.
  ApiEndpoint::regularDoorBases() = [] {
    return std::optional<std::vector<std::string>>({"https://marker.test/api"});
  };
  NopayBoot::install();
  EXPECT_EQ(ApiEndpoint::regularDoorBases()(),
            (std::optional<std::vector<std::string>>({"https://marker.test/api"})));
  EXPECT_EQ(cache, &NopayBoot::offerCache());
  EXPECT_EQ(doors, &NopayBoot::doors());
  cacheAnOffer();
  signIn("alice", "s1");
  EXPECT_FALSE(offerCached());
}

TEST_F(NopayBootTest, TheCachedOfferGoesWhenTheAccountChangesNotOnATokenRefresh) {
  NopayBoot::install();
  signIn("alice", "s1");
  cacheAnOffer();
  signIn("alice", "s2");  // a refreshed token of the same account
  EXPECT_TRUE(offerCached());
  MyAPI::_setAccessToken(std::nullopt);  // signed out
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(offerCached());
  // Tokens naming no owner are all "?": switching between them keeps the offer.
  signIn("", "s3");
  cacheAnOffer();
  signIn("", "s4");
  EXPECT_TRUE(offerCached());
}

TEST_F(NopayBootTest, DoorsReachTheMainApiOnlyAsTheScopeAllows) {
  useBases({"https://api.a.test/api", "https://api.b.test/api"});
  NopayBoot::install();
  const std::string door = "https://h1.qvdoor.com/__api/api";
  useDoors({pinnedDoor("h1.qvdoor.com"), pinnedDoor("h1.evil.com")}, NopayDoorsScope::nopay);
  EXPECT_EQ(ApiEndpoint::candidates(),
            (std::vector<std::string>{"https://api.a.test/api", "https://api.b.test/api"}));
  const auto emergency = ApiEndpoint::_emergencyDoors();
  ASSERT_FALSE(emergency.empty());
  EXPECT_EQ(emergency.front(), door);
  EXPECT_NE(std::find(emergency.begin(), emergency.end(), "https://gate.qvdoor.com/__api/api"),
            emergency.end());
  for (const auto& base : emergency) EXPECT_EQ(base.find("evil"), std::string::npos) << base;
  useDoors({pinnedDoor("h1.qvdoor.com")}, NopayDoorsScope::all);
  const auto candidates = ApiEndpoint::candidates();
  EXPECT_NE(std::find(candidates.begin(), candidates.end(), door), candidates.end());
}

TEST_F(NopayBootTest, ASavedBaseIsRestoredOnlyWhileATrustedDoorListsIt) {
  useBases({"https://api.a.test/api"});
  NopayBoot::install();
  useDoors({pinnedDoor("h1.qvdoor.com")}, NopayDoorsScope::nopay);
  const struct {
    const char* saved;
    bool restored;
  } cases[] = {
      {"https://h1.qvdoor.com/__api/api", true},
      {"https://h1.evil.com/__api/api", false},
      {"https://h2.qvdoor.com/__api/api", false},
  };
  for (const auto& c : cases) {
    ApiEndpoint::resetForTest();
    NopayBoot::resetForTest();
    Prefs* p = await(Prefs::instance());
    (void)await(p->setString(kApiEndpointPreference, c.saved));
    NopayBoot::install();
    useDoors({pinnedDoor("h1.qvdoor.com")}, NopayDoorsScope::nopay);
    await(ApiEndpoint::restore());
    EXPECT_EQ(ApiEndpoint::_restoredBase().has_value(), c.restored) << c.saved;
  }
}

std::string nopayBootPinOf(const std::string& pem) {
  GTlsCertificate* c = g_tls_certificate_new_from_pem(pem.c_str(), -1, nullptr);
  GByteArray* der = nullptr;
  g_object_get(c, "certificate", &der, nullptr);
  auto pin =
      NopaySpki::sha256Base64(std::string(reinterpret_cast<const char*>(der->data), der->len));
  g_byte_array_unref(der);
  g_object_unref(c);
  return pin.value_or("");
}

TEST_F(NopayBootTest, TheMainApiRefusesADoorCertificateThatOnlyADoorPinNames) {
  testing::ScopedLoopbackResolver resolver;
  auto backend = FakeBackend::started({.bases = 1, .tls = true});
  clock.setWallClock(std::chrono::system_clock::now());
  backend->on("GET", "/health", FakeResponse::success());
  NopayBoot::install();
  useDoors({pinnedDoor("h1.qvdoor.com", nopayBootPinOf(backend->certificatePem()))},
           NopayDoorsScope::all);
  ASSERT_TRUE(NopayBoot::doors().pins().pinFor("h1.qvdoor.com"));
  const std::string base =
      "https://h1.qvdoor.com:" + std::to_string(backend->port()) + "/__api/api";
  EXPECT_FALSE(await(ApiEndpoint::_probe(base)));
  EXPECT_TRUE(backend->requests("/health").empty());
}

class NopayBindingTest : public ::testing::Test {
 protected:
  NopayBindingTest() {
    clock.setWallClock(std::chrono::system_clock::now());
    Prefs::resetForTest();
  }
  ~NopayBindingTest() override { Prefs::resetForTest(); }

  void storeTrial(std::optional<int64_t> ageMs) {
    NopayStoredTrial t;
    t.trialId = 42;
    t.trialSecret = "trial-secret-7f3a";
    t.attemptId = "a-1";
    if (ageMs) t.savedAtMs = nopayEpochMs(clock.wallNow()) - *ageMs;
    kv->values[kNopayTrialKey] = t.toJsonString();
  }
  void lastOffer(bool eligible, std::optional<std::string> arm) {
    PrefsEntries values{{kNopayLastEligibleKey, PrefValue(eligible)}};
    if (arm) values.emplace_back(kNopayLastArmKey, PrefValue(*arm));
    Prefs::resetForTest(values);
  }
  std::map<std::string, std::string> headers() {
    NopayTrialStore store(kv);
    NopayBindingHeaders binding(store, cache, key);
    const Task<std::map<std::string, std::string>> asking = binding.forAuth();
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return asking.done();
    }));
    return asking.get();
  }

  ScopedFakeScheduler clock;
  std::shared_ptr<testing::NopayMemoryKv> kv = std::make_shared<testing::NopayMemoryKv>();
  NopayOfferCache cache;
  NopayInstallKey key{[] { return readyTask(std::string("device-test-1")); }};
};

TEST_F(NopayBindingTest, AStoredTrialBindsForEightDaysAndTheDeviceWhileAnOfferWasEligible) {
  const std::string deviceKey = NopayInstallKey::deviceKeyOf("device-test-1");
  storeTrial(24LL * 3600 * 1000);
  lastOffer(false, std::nullopt);
  EXPECT_EQ(headers(),
            (std::map<std::string, std::string>{{"X-Device-ID", "device-test-1"},
                                                {"X-Nopay-Device-Key", deviceKey},
                                                {"X-Nopay-Trial", "42:trial-secret-7f3a"}}));
  storeTrial(9LL * 24 * 3600 * 1000);
  lastOffer(true, std::nullopt);
  EXPECT_EQ(headers(), (std::map<std::string, std::string>{{"X-Device-ID", "device-test-1"},
                                                           {"X-Nopay-Device-Key", deviceKey}}));
  kv->values.clear();
  lastOffer(false, "B2");
  EXPECT_EQ(headers().count("X-Device-ID"), 1u);
  lastOffer(false, std::nullopt);
  EXPECT_TRUE(headers().empty());
}

}  // namespace
}  // namespace quelvo
