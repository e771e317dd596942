#include "config_fixture.h"
#include "fakes/refusing_base.h"
#include "foundation/log.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace std::chrono_literals;
using nlohmann::json;
using Api = ServiceConfigurationApi;

constexpr const char* kPath = "/services/42/configuration";

json record(const std::string& id, bool summary, const std::string& version = "v7",
            const json& artefacts = {{"client_url_txt", "dmxlc3M6Ly94"}}) {
  json protocol = {{"id", "vless"}, {"name", "VLESS"}};
  if (summary) {
    protocol["artefact_kinds"] = {"client_url_txt"};
  } else {
    protocol["artefacts"] = artefacts;
  }
  json s = {{"id", id}, {"location", "Amsterdam"}, {"protocols", json::array({protocol})}};
  if (!version.empty()) s["configuration_version"] = version;
  if (summary) s["configuration_summary"] = true;
  return s;
}

ActiveServicePtr serviceOf(const json& j) {
  return std::make_shared<const ActiveService>(ActiveService::fromJson(j));
}

FakeResponse fullReply() { return FakeResponse::success(record("42", false)); }

class ServiceConfigurationTest : public ConfigCallsTest {
 protected:
  ActiveServicePtr summary = serviceOf(record("42", true));

  Task<Api::Result> load(ServiceConfigurationArgs args = {}) {
    return Api::getServiceConfiguration(summary, "vless", std::move(args));
  }
  // A copy saved now; `age` later it is no longer fresh.
  void cacheCopy(std::chrono::hours age = 0h) {
    Task<void> put = ServiceConfigurationCache::put("acc-1", serviceOf(record("42", false)),
                                                    "vless", false, [] { return true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return put.done(); }));
    clock.jumpWallClock(age);
  }
  size_t sent() const { return backend->requests(kPath).size(); }
  // Memory and file.
  void forgetCache() {
    ServiceConfigurationCache::resetForTest();
    std::filesystem::remove(dir.file(kServiceConfigurationsFile));
  }
};

TEST_F(ServiceConfigurationTest, AFullServiceComesBackAsItIsWithoutARequestEvenOffline) {
  backend->setBaseDown(0, true);
  const auto full = serviceOf(record("42", false));
  const auto result = await(Api::getServiceConfiguration(full, "vless"));
  ASSERT_TRUE(result.isSuccess());
  EXPECT_EQ(result.value()->get(), full.get());
  EXPECT_EQ(backend->requestCount(), 0u);

  // A caller that lost interest gets the superseded failure instead.
  const auto dropped = await(Api::getServiceConfiguration(
      full, "vless", {.isCurrent = []() -> std::optional<bool> { return false; }}));
  EXPECT_EQ(dropped.code(), "configuration_superseded");
}

TEST_F(ServiceConfigurationTest, AFullReplyIsCheckedStoredAndThenServedFromTheCache) {
  backend->on("GET", kPath, fullReply());
  const auto first = await(load());
  ASSERT_TRUE(first.isSuccess()) << first.code().value_or("");
  EXPECT_FALSE((*first.value())->configurationSummary);
  EXPECT_EQ((*first.value())->protocols.at(0).artefacts.size(), 1u);
  const auto request = backend->requests(kPath).at(0);
  EXPECT_EQ(request.param("protocol"), "vless");
  EXPECT_FALSE(request.param("include_qr"));
  EXPECT_FALSE(request.header("X-Free-VPN-Capabilities"));
  EXPECT_EQ(request.bearer(), kTokenA);
  EXPECT_EQ(backend->privateMarkerLeaks(), "");

  const auto second = await(load());
  ASSERT_TRUE(second.isSuccess());
  EXPECT_EQ(sent(), 1u) << "a fresh cached copy needs no request";

  // The QR variant is its own entry and asks for it; a free service says it can take free VPN.
  backend->on("GET", "/services/free:7/configuration",
              FakeResponse::success(record("free:7", false)));
  const auto free = serviceOf(record("free:7", true));
  ASSERT_TRUE(await(Api::getServiceConfiguration(free, "vless", {.includeQr = true})).isSuccess());
  const auto freeRequest = backend->requests("/services/free:7/configuration").at(0);
  EXPECT_EQ(freeRequest.param("include_qr"), "1");
  EXPECT_EQ(freeRequest.header("X-Free-VPN-Capabilities"), "1");
}

TEST_F(ServiceConfigurationTest, IdenticalUnscopedCallsShareOneRequestButOwnTestsDoNot) {
  backend->on("GET", kPath, fullReply().after(200ms));
  auto a = load();
  auto b = load();
  auto c = load({.isCurrent = []() -> std::optional<bool> { return true; }});
  ASSERT_TRUE(await(a).isSuccess());
  ASSERT_TRUE(await(b).isSuccess());
  ASSERT_TRUE(await(c).isSuccess());
  EXPECT_EQ(sent(), 2u);
  EXPECT_TRUE(Api::_configurationRequests().empty());
}

TEST_F(ServiceConfigurationTest, TwentyFiveSecondsOfSilenceIsATimeOut) {
  backend->on("GET", kPath, FakeResponse::hang());
  auto call = load();
  ASSERT_TRUE(arrived(kPath));
  clock.advance(24s);
  EXPECT_FALSE(call.done());
  clock.advance(1s);
  const auto result = await(call);
  EXPECT_EQ(result.code(), "configuration_timeout");
  EXPECT_EQ(result.message()->key, "server_response_timeout_please_try_again");
}

TEST_F(ServiceConfigurationTest, AnAccountOrServicesChangeMidRequestSupersedesAndStoresNothing) {
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"sign-out", [] { MyAPI::_setAccessToken(std::nullopt); }},
      {"account switch", [] { MyAPI::_raiseAccountRevision(); }},
      {"services refresh", [] { spawn(ActiveServicesCacheService::requestRefresh()); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    MyAPI::_setAccessToken(kTokenA);
    backend->clearRequests();
    backend->on("GET", kPath, fullReply().after(200ms));
    auto call = load();
    ASSERT_TRUE(arrived(kPath));
    change();
    const auto result = await(call);
    EXPECT_EQ(result.code(), "configuration_superseded");
    clock.runUntilIdle();
    EXPECT_TRUE(ServiceConfigurationCache::keysInMemory().empty());
  }
}

TEST_F(ServiceConfigurationTest, A401IsCuredByOneRefreshAndOneRetryWithoutTheRetryMarker) {
  backend->on("GET", kPath, [](const FakeRequest& r) {
    return r.bearer() == kTokenB ? fullReply() : FakeResponse::refusal(401, "expired");
  });
  ASSERT_TRUE(await(load()).isSuccess());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(sent(), 2u);
  EXPECT_EQ(deferred, 1);

  // A second 401 after the refresh is a failure of its own (no stale copy here).
  forgetCache();
  backend->clearRequests();
  deferred = 0;
  backend->on("GET", kPath, FakeResponse::refusal(401, "expired"));
  const auto twice = await(load());
  EXPECT_EQ(twice.code(), "configuration_401");
  EXPECT_EQ(sent(), 2u);
  EXPECT_EQ(deferred, 1) << "only the first try leaves its diagnostics open";
}

TEST_F(ServiceConfigurationTest, AnUnreachableBackendFallsBackToACopyOfAnyAgeButA404DoesNot) {
  const std::string deadBase = fakes::refusingBase();
  struct Case {
    const char* what;
    std::optional<FakeResponse> answer;  // none: nothing listens
    std::string code;
    bool staleServes;
  };
  const Case cases[] = {
      {"503", FakeResponse::refusal(503, "busy"), "configuration_503", true},
      {"429", FakeResponse::refusal(429, "slow down"), "configuration_429", true},
      {"403 with a token", FakeResponse::refusal(403, "no"), "configuration_403", true},
      {"401 twice with a token", FakeResponse::refusal(401, "expired"), "configuration_401", true},
      {"refused connection", std::nullopt, "configuration_connectionError", true},
      {"404", FakeResponse::refusal(404, "gone"), "configuration_404", false},
  };
  for (const bool withCopy : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (withCopy ? " with a copy" : " without a copy"));
      forgetCache();
      if (withCopy) cacheCopy(48h);
      MyAPI::hooks().endpoint.currentBase = [&] {
        return c.answer ? backend->apiBase() : deadBase;
      };
      if (c.answer) backend->on("GET", kPath, *c.answer);
      const auto result = await(load());
      if (withCopy && c.staleServes) {
        ASSERT_TRUE(result.isSuccess());
        EXPECT_EQ((*result.value())->id, "42");
      } else {
        EXPECT_EQ(result.code(), c.code);
      }
    }
  }
}

TEST_F(ServiceConfigurationTest, RepliesThatAreNotTheRequestedFullConfigurationAreInvalid) {
  LogCapture logs;
  const json emptyArtefacts = json::object();
  const std::pair<const char*, FakeResponse> cases[] = {
      {"another service", FakeResponse::success(record("43", false))},
      {"still a summary", FakeResponse::success(record("42", true))},
      {"empty version", FakeResponse::success(record("42", false, ""))},
      {"no artefacts", FakeResponse::success(record("42", false, "v7", emptyArtefacts))},
      {"not a success",
       FakeResponse::json(200, {{"status", "error"}, {"data", record("42", false)}})},
      {"over 2 MiB", FakeResponse::success(record(
                         "42", false, "v7", {{"client_url_txt", std::string(2'200'000, 'A')}}))},
      {"not JSON", FakeResponse::text(200, "<html>")},
  };
  for (const auto& [what, answer] : cases) {
    SCOPED_TRACE(what);
    backend->on("GET", kPath, answer);
    EXPECT_EQ(await(load()).code(), "configuration_invalid_response");
  }
  EXPECT_TRUE(ServiceConfigurationCache::keysInMemory().empty());
  for (const auto& line : logs.lines()) {
    EXPECT_EQ(line.find("dmxlc3M6Ly94"), std::string::npos) << "a body reached the log: " << line;
  }
}

}  // namespace
}  // namespace quelvo::testing
