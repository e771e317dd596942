// E-mail click-counter links: which links are taken, the repeat guard, where a resolved link
// opens, and the counter asked through its own session against a TLS fake.
#include "services/letter_click_links.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "foundation/scheduler.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/http/http_session_factory.h"

namespace quelvo::testing {
namespace {

// The accepted token form: 32 lower-case hex digits.
constexpr const char* kLetterToken = "0123456789abcdef0123456789abcdef";

std::string counterLink(const std::string& token = kLetterToken, const std::string& query = "") {
  return "https://m.example.org/__api/m/t/c/" + token + query;
}

// Replaces the network fetch with a canned answer and records the three things that can happen to
// a link: it is fetched, launched through the platform, or handed back to the app in reopened.
class LetterLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    LetterClickLinks::resetForTest();
    EndpointConfig config = EndpointConfig::builtIn();
    config.letterClickHosts = {"m.example.org"};
    EndpointConfig::setCurrentForTest(config);
    // The fake reads answer and status when it is called, so a test can change them between two
    // links.
    LetterClickLinks::_fetch() = [this](std::string link) {
      fetched.push_back(link);
      return readyTask(std::pair<std::optional<std::string>, int>(answer, status));
    };
  }
  void TearDown() override {
    LetterClickLinks::resetForTest();
    EndpointConfig::resetForTest();
    // The last test adds a session configurer, which must not reach the sessions of later tests.
    HttpSessionFactory::resetForTest();
  }
  // One finished step can queue the next, so the scheduler and the main loop take turns for five
  // rounds. The predicate is true from the start, so no round waits for a particular result.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      clock.runUntilIdle();
      runMainLoopUntil([] { return true; }, std::chrono::milliseconds(1));
    }
  }
  bool take(const std::string& link) {
    return LetterClickLinks::consider(
        link, [this](std::string l, std::string source) { reopened.push_back(l + " " + source); });
  }
  const std::vector<std::string>& launched() { return platform.urls->launched; }

  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  std::optional<std::string> answer = std::string(R"({"url":"https://example.org/guide"})");
  int status = 200;
  std::vector<std::string> fetched, reopened;
};

TEST_F(LetterLinks, WhichLinksAreTaken) {
  EXPECT_EQ(LetterClickLinks::tokenOf(counterLink()), kLetterToken);
  // The host is compared without regard to case, and an explicit port 443 equals the https
  // default.
  EXPECT_EQ(LetterClickLinks::tokenOf("https://M.Example.org:443/__api/m/t/c/" +
                                      std::string(kLetterToken)),
            kLetterToken);
  // Each link breaks one rule: plain http, a port other than 443, a user part, an unlisted host, a
  // token of 33 characters, and text that is no address. The wrapped last string keeps the list to
  // one element type.
  for (const std::string& link :
       {"http://m.example.org/__api/m/t/c/" + std::string(kLetterToken),
        "https://m.example.org:8443/__api/m/t/c/" + std::string(kLetterToken),
        "https://user@m.example.org/__api/m/t/c/" + std::string(kLetterToken),
        "https://other.example.org/__api/m/t/c/" + std::string(kLetterToken),
        counterLink(std::string(kLetterToken) + "0"), std::string("not a link")}) {
    EXPECT_FALSE(take(link)) << link;
  }
  // Handling is asynchronous, so the lists prove nothing until pending work has run.
  settle();
  EXPECT_TRUE(fetched.empty());
  EXPECT_TRUE(launched().empty());

  // Upper-case hex is counter-shaped but no token: the counter link itself opens.
  const std::string upper = counterLink("0123456789ABCDEF0123456789ABCDEF");
  EXPECT_FALSE(LetterClickLinks::tokenOf(upper));
  EXPECT_TRUE(take(upper));
  settle();
  EXPECT_TRUE(fetched.empty());
  EXPECT_EQ(launched(), std::vector<std::string>{upper});
}

TEST_F(LetterLinks, TheSameTokenWithinTenSecondsResolvesOnce) {
  EXPECT_TRUE(take(counterLink()));
  // The repeat is still claimed, so it goes nowhere else, but it starts no second fetch. A
  // different token is not held back.
  EXPECT_TRUE(take(counterLink()));
  settle();
  EXPECT_EQ(fetched.size(), 1u);
  EXPECT_TRUE(take(counterLink("ffffffffffffffffffffffffffffffff")));
  settle();
  EXPECT_EQ(fetched.size(), 2u);
  clock.advance(std::chrono::seconds(10));
  EXPECT_TRUE(take(counterLink("ffffffffffffffffffffffffffffffff")));
  settle();
  EXPECT_EQ(fetched.size(), 3u);
  // Three fetches lead to three launches, so the swallowed repeat opened nothing.
  EXPECT_EQ(launched().size(), 3u);
  EXPECT_EQ(launched()[0], "https://example.org/guide");
}

// Calls handle directly, six times with the same link and no clock step. Each call reaches its own
// outcome, so the repeat guard belongs to consider and not to handle.
TEST_F(LetterLinks, APurchaseDestinationOpensInsideAndFailuresFallBackToTheCounter) {
  answer = R"({"url":"quelvovpn://buy?plan=shared"})";
  auto handling = LetterClickLinks::handle(
      counterLink(), [this](std::string l, std::string s) { reopened.push_back(l + " " + s); });
  settle();
  ASSERT_TRUE(handling.done());
  // A custom scheme is not a destination: the counter link opens instead.
  EXPECT_TRUE(reopened.empty());
  EXPECT_EQ(launched(), std::vector<std::string>{counterLink()});

  // The host comes from the current configuration, because a destination opens inside the app only
  // when it belongs to the main site.
  const std::string order =
      "https://" + EndpointConfig::current().mainSiteHosts().at(0) + "/account-page/order";
  answer = nlohmann::json{{"url", order}}.dump();
  handling = LetterClickLinks::handle(
      counterLink(), [this](std::string l, std::string s) { reopened.push_back(l + " " + s); });
  settle();
  EXPECT_EQ(reopened, std::vector<std::string>{order + " letter"});
  EXPECT_EQ(launched().size(), 1u);

  // In the first three cases the body yields no usable address. In the last the body is good but
  // the status is 302, which shows that the status is checked as well.
  for (auto [body, code] : std::vector<std::pair<std::optional<std::string>, int>>{
           {R"({"url":"ftp://example.org/x"})", 200},
           {"not json", 200},
           {std::nullopt, 200},
           {R"({"url":"https://example.org/x"})", 302}}) {
    answer = body;
    status = code;
    const size_t before = launched().size();
    // No callback is given, so these cases must end in a launch and never in reopening.
    handling = LetterClickLinks::handle(counterLink(), {});
    settle();
    ASSERT_EQ(launched().size(), before + 1);
    EXPECT_EQ(launched().back(), counterLink()) << code;
  }
}

// The label is lower-cased. A value of 33 characters, one with a dot, or a missing one becomes
// "link".
TEST_F(LetterLinks, TheLabel) {
  EXPECT_EQ(LetterClickLinks::_label(counterLink(kLetterToken, "?t=Promo_A")), "promo_a");
  EXPECT_EQ(LetterClickLinks::_label(counterLink(kLetterToken, "?t=" + std::string(33, 'a'))),
            "link");
  EXPECT_EQ(LetterClickLinks::_label(counterLink(kLetterToken, "?t=a.b")), "link");
  EXPECT_EQ(LetterClickLinks::_label(counterLink()), "link");
}

TEST_F(LetterLinks, TheCounterIsAskedThroughItsOwnSession) {
  auto server = fakes::FakeBackend::started({.tls = true});
  const std::string caFile = server->certificateFile();
  // The fake server's certificate is not known to the system, so its file becomes the trust
  // database of the session. The path is captured by value because the configurer is kept beyond
  // this statement. The session holds its own reference to the database, hence the unref.
  HttpSessionFactory::addConfigurer([caFile](SoupSession* session) {
    GTlsDatabase* db = g_tls_file_database_new(caFile.c_str(), nullptr);
    if (db) {
      soup_session_set_tls_database(session, db);
      g_object_unref(db);
    }
  });
  server->onSite("GET", "/redirect", fakes::FakeResponse::text(302, "").header("Location", "/x"));
  // 100 * 1024 is 102400 bytes, more than the fetch accepts: the status still comes back as 200,
  // but without a body.
  server->onSite("GET", "/big", fakes::FakeResponse::text(200, std::string(100 * 1024, 'a')));
  server->onSite("GET", "/ok", fakes::FakeResponse::json(200, {{"url", "https://example.org/a"}}));
  const auto ask = [&](const std::string& path) {
    auto fetching = LetterClickLinks::_defaultFetch(server->origin() + path);
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return fetching.done();
    }));
    return fetching.get();
  };
  // The 302 is reported as it came. The check for "/x" at the end confirms that the redirect was
  // not followed.
  EXPECT_EQ(ask("/redirect").second, 302);
  const auto big = ask("/big");
  EXPECT_EQ(big.second, 200);
  EXPECT_FALSE(big.first);
  const auto ok = ask("/ok");
  EXPECT_EQ(ok.first, R"({"url":"https://example.org/a"})");
  // Covers all three requests: none may carry a cookie or the account's authorization.
  for (const auto& r : server->requests()) {
    EXPECT_FALSE(r.header("Cookie"));
    EXPECT_FALSE(r.header("Authorization"));
    EXPECT_EQ(r.header("Accept"), "application/json");
  }
  EXPECT_EQ(server->siteRequests("/x").size(), 0u);
}

}  // namespace
}  // namespace quelvo::testing
