// The site base selection against the fake backend's two origins (real HTTP, fake time), and
// the outbound links over a steered selection.
#include "services/my_api/site_endpoint.h"

#include <nlohmann/json.hpp>

#include "fake/fake_platform.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/site_endpoint_state.h"
#include "services/prefs/prefs.h"
#include "services/quelvo_outbound_links.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;

// Checks how a working site base is chosen and how links to the site are moved onto it. The first
// group lets SiteEndpoint probe the fake backend's two origins over real HTTP, with index 0 as the
// main base and 1 as the mirror. The second group replaces the probe with a function, so the
// choice is known and the link rules can be tested alone. Configuration, selection and preferences
// are process-wide, so the fixture resets them on both sides of a test, and time passes only when
// a test advances the clock.
const json kManifest = {{"name", "QuelvoVPN"}, {"short_name", "Quelvo"}};

class SiteEndpointTest : public SessionTest {
 protected:
  SiteEndpointTest() {
    Prefs::resetForTest();
    useSites(backend->origin(0), backend->origin(1));
  }
  ~SiteEndpointTest() override {
    SiteEndpoint::resetForTest();
    QuelvoOutboundLinks::resetForTest();
    EndpointConfig::resetForTest();
    Prefs::resetForTest();
  }
  // The resets come after the new configuration is set, so a selection made for the earlier sites
  // is not carried over. Tests may call it again; OutboundLinks does so in its constructor to
  // replace the backend's origins.
  void useSites(const std::string& main, const std::string& mirror) {
    EndpointConfig config = EndpointConfig::builtIn();
    config.site = SiteBaseList{main, mirror};
    EndpointConfig::setCurrentForTest(config);
    SiteEndpoint::resetForTest();
    QuelvoOutboundLinks::resetForTest();
  }
  // base is the index of the origin that got the request, 0 for main and 1 for the mirror.
  size_t probesOf(int base) {
    size_t n = 0;
    for (const auto& r : backend->siteRequests("/site.webmanifest")) n += r.base == base;
    return n;
  }
  std::optional<std::string> pref(const char* key) {
    auto prefs = await(Prefs::instance());
    return prefs->getString(key);
  }
};

TEST_F(SiteEndpointTest, ASelectionIsReusedFor120Seconds) {
  backend->onSite("GET", "/site.webmanifest", FakeResponse::json(200, kManifest));
  EXPECT_EQ(await(SiteEndpoint::ready()), backend->origin(0));
  EXPECT_EQ(await(SiteEndpoint::ready()), backend->origin(0));
  // The second ready() was answered from the first selection, so one probe served both.
  EXPECT_EQ(backend->siteRequests("/site.webmanifest").size(), 1u);
  // Just past the 120 s, so the next ready() has to probe again.
  clock.advance(std::chrono::seconds(121));
  await(SiteEndpoint::ready());
  EXPECT_EQ(backend->siteRequests("/site.webmanifest").size(), 2u);
  EXPECT_EQ(pref("site_endpoint_selected"), backend->origin(0));
}

TEST_F(SiteEndpointTest, TheBackendsChoiceIsProbedFirstAndAdopted) {
  backend->onSite("GET", "/site.webmanifest", FakeResponse::json(200, kManifest));
  // The site-base request carries the account's bearer token, so a session must exist before the
  // selection asks for it.
  signIn(token("acc-1", "s"), "R");
  // The reply ends in a slash on purpose. The base is expected back without it, and url("/pay")
  // would otherwise contain a double slash.
  backend->on("GET", "/site-base",
              FakeResponse::success({{"site_base_url", backend->origin(1) + "/"}}));
  SiteEndpoint::setServerBaseSource(&MyAPI::fetchSiteBase);
  EXPECT_EQ(await(SiteEndpoint::select()), backend->origin(1));
  EXPECT_EQ(probesOf(1), 1u);
  EXPECT_EQ(probesOf(0), 0u) << "the main base is not probed once the choice works";
  EXPECT_EQ(backend->requests("/site-base").at(0).header("Authorization"),
            "Bearer " + *MyAPI::_accessToken());
  EXPECT_EQ(pref("site_endpoint_server_choice"), backend->origin(1));
  EXPECT_EQ(SiteEndpoint::url("/pay"), backend->origin(1) + "/pay");

  // Within 1800 s the backend is not asked again.
  clock.advance(std::chrono::seconds(200));
  // 200 s is longer than a selection is reused but shorter than the 1800 s the backend's choice is
  // kept, so only the latter can explain that no second request is sent.
  await(SiteEndpoint::select());
  EXPECT_EQ(backend->requests("/site-base").size(), 1u);
}

TEST_F(SiteEndpointTest, OnlyTheProductsManifestOnTheSameOriginCounts) {
  struct Case {
    const char* name;
    // A function instead of a fixed reply, because the redirect cases answer differently depending
    // on the path asked for.
    std::function<FakeResponse(const FakeRequest&)> answer;
    bool works;
  };
  const std::string here = backend->origin(0), there = backend->origin(1);
  // A base counts only if the reply is a 200 with the expected names, reached directly or through
  // one redirect on the same origin. A second redirect, another origin or two Location headers
  // each make it fail, even where a good manifest would follow.
  const std::vector<Case> cases = {
      {"the manifest", [](const FakeRequest&) { return FakeResponse::json(200, kManifest); }, true},
      {"a stranger's manifest",
       [](const FakeRequest&) {
         return FakeResponse::json(200, {{"name", "Other"}, {"short_name", "VPN"}});
       },
       false},
      {"no JSON", [](const FakeRequest&) { return FakeResponse::text(200, "<html>Quelvo</html>"); },
       false},
      {"a 500", [](const FakeRequest&) { return FakeResponse::json(500, kManifest); }, false},
      {"a redirect on the same origin",
       [](const FakeRequest& r) {
         if (r.path == "/site.webmanifest")
           return FakeResponse::text(302, "").header("Location", "/m.json");
         return FakeResponse::json(200, kManifest);
       },
       true},
      {"a redirect to another origin",
       [there](const FakeRequest& r) {
         // The other origin is never given a manifest here; the redirect alone must be enough to
         // fail the probe.
         if (r.path == "/site.webmanifest")
           return FakeResponse::text(302, "").header("Location", there + "/m.json");
         return FakeResponse::json(200, kManifest);
       },
       false},
      {"a second redirect",
       [](const FakeRequest& r) {
         if (r.path == "/site.webmanifest")
           return FakeResponse::text(302, "").header("Location", "/m.json");
         return FakeResponse::text(302, "").header("Location", "/n.json");
       },
       false},
      {"two locations",
       [](const FakeRequest&) {
         return FakeResponse::text(302, "").header("Location", "/a").header("Location", "/b");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend->onSite("GET", "/site.webmanifest", c.answer);
    // The same answer also serves the redirect target, which is how a case tells the first request
    // from the followed one. Cases without a redirect leave this route unused.
    backend->onSite("GET", "/m.json", c.answer);
    // Calls the probe directly, so no remembered selection can stand in for a case's own result.
    EXPECT_EQ(await(SiteEndpoint::_probe(here)), c.works);
  }
}

// Steers the selection: the probe records each base it is asked about and accepts only the mirror,
// so a fresh selection tries bases until it reaches that one. No site request goes over the
// network.
class OutboundLinks : public SiteEndpointTest {
 protected:
  OutboundLinks() {
    // Comes before the probe is set, because useSites resets SiteEndpoint.
    useSites("https://www.main.test", "https://mirror.test");
    SiteEndpoint::_state().probe = [this](std::string base) {
      probed.push_back(base);
      // Empty in most tests, and calling an empty std::function throws.
      if (onProbe) onProbe();
      return readyTask(base == "https://mirror.test");
    };
  }
  std::string resolve(const std::string& uri) { return await(QuelvoOutboundLinks::resolve(uri)); }

  fake::FakePlatform platform;
  std::vector<std::string> probed;
  // Runs in the middle of a selection, which lets a test change something while a link is still
  // waiting for its base.
  std::function<void()> onProbe;
};

TEST_F(OutboundLinks, MainSiteLinksMoveToTheWorkingBase) {
  // Scheme, host and port must all match. Port 443 is the https default and so changes nothing,
  // while http, another port, a user name or another subdomain each make the link foreign.
  EXPECT_TRUE(QuelvoOutboundLinks::isWebsite("https://www.main.test/x"));
  EXPECT_TRUE(QuelvoOutboundLinks::isWebsite("https://mirror.test:443/x"));
  EXPECT_FALSE(QuelvoOutboundLinks::isWebsite("http://www.main.test/x"));
  EXPECT_FALSE(QuelvoOutboundLinks::isWebsite("https://www.main.test:8443/x"));
  EXPECT_FALSE(QuelvoOutboundLinks::isWebsite("https://me@www.main.test/x"));
  EXPECT_FALSE(QuelvoOutboundLinks::isWebsite("https://api.main.test/x"));

  // Only the origin is exchanged; path, query and fragment stay as they were.
  EXPECT_EQ(resolve("https://www.main.test/pay/1?x=1#top"), "https://mirror.test/pay/1?x=1#top");
  EXPECT_EQ(resolve("https://main.test/terms"), "https://mirror.test/terms");
  // API paths stay on the main host, whatever the case of their letters.
  EXPECT_EQ(resolve("https://www.main.test/API/v1"), "https://www.main.test/API/v1");
  EXPECT_EQ(resolve("https://www.main.test/__api/x"), "https://www.main.test/__api/x");
  EXPECT_EQ(resolve("https://mirror.test/pay"), "https://mirror.test/pay");
  EXPECT_EQ(resolve("https://elsewhere.test/pay"), "https://elsewhere.test/pay");
  EXPECT_EQ(await(QuelvoOutboundLinks::resolveText("share this: x")), "share this: x");
  const auto hosts = QuelvoOutboundLinks::ownedHosts();
  EXPECT_EQ(hosts, (std::vector<std::string>{"main.test", "www.main.test", "mirror.test",
                                             "www.mirror.test"}));

  // A base with a path of its own moves nothing.
  SiteEndpoint::_setCurrent("https://mirror.test/shop");
  // Marks the base set above as freshly selected. Without it, resolve() could start a selection of
  // its own and replace that base with the plain mirror.
  SiteEndpoint::_state().lastSelection = clock.now();
  EXPECT_EQ(resolve("https://www.main.test/pay"), "https://www.main.test/pay");
}

TEST_F(OutboundLinks, TheFirstSiteLinkDropsTheRestoredServerChoice) {
  Prefs::resetForTest({{"site_endpoint_server_choice", std::string("https://mirror.test")}});
  await(SiteEndpoint::restore());
  EXPECT_EQ(SiteEndpoint::serverChoice(), "https://mirror.test");
  // The result does not matter here, only what resolving the first site link does to the restored
  // choice.
  resolve("https://www.main.test/pay");
  EXPECT_FALSE(SiteEndpoint::serverChoice().has_value());
  // Had the choice still been in force, the mirror would have been probed first and, since it
  // works, the main base not at all.
  EXPECT_EQ(probed, (std::vector<std::string>{"https://www.main.test", "https://mirror.test"}))
      << "without the restored choice the main base goes first";
}

TEST_F(OutboundLinks, LaunchUrlOpensOnlyWhatIsSafeAndStillTheSameAccount) {
  // Includes a scheme in mixed case, a text without any scheme and an empty string, none of which
  // may reach the launcher.
  for (const char* refused :
       {"file:///etc/passwd", "data:text/html,x", "JavaScript:alert(1)", "smb://server/share",
        "ssh://root@host", "foo:bar", "no scheme here", ""}) {
    EXPECT_FALSE(await(launchUrl(refused))) << refused;
  }
  EXPECT_TRUE(platform.urls->launched.empty());

  EXPECT_TRUE(await(launchUrl("https://www.main.test/pay")));
  EXPECT_TRUE(await(launchUrl("vless://id@host:443#name")));
  EXPECT_TRUE(await(launchUrl("http://192.168.1.1/")));
  EXPECT_TRUE(await(launchUrl("mailto:help@quelvovpn.test")));
  // Only the site link was rewritten; the others arrive exactly as given and in the order of the
  // calls.
  EXPECT_EQ(platform.urls->launched,
            (std::vector<std::string>{"https://mirror.test/pay", "vless://id@host:443#name",
                                      "http://192.168.1.1/", "mailto:help@quelvovpn.test"}));

  // The account changes while the link waits for the site selection.
  clock.advance(std::chrono::seconds(121));
  // The clock has just passed the 120 s, so the next launch needs a new selection and this hook
  // runs inside it. With the old selection still valid no probe would happen and the account would
  // not change in time.
  onProbe = [] { MyAPI::_raiseAccountRevision(); };
  EXPECT_FALSE(await(launchUrl("https://www.main.test/account")));
  // Still the four launches from before, so the late link was dropped, not opened for the new
  // account.
  EXPECT_EQ(platform.urls->launched.size(), 4u);
}

}  // namespace
}  // namespace quelvo::testing
