/*
 * Pins down how API and site bases are read, matched, ordered and raced. The URL tests load a list
 * of bases through the fixture and query the static ApiEndpoint and SiteEndpoint functions, which
 * work on that shared configuration and on the door hooks. The configuration tests pass a lookup
 * function in place of the real environment. The race test feeds hand-completed probes to the
 * selection and steps a fake clock, so both the winner and the millisecond of the decision can be
 * compared.
 */
#include <gtest/gtest.h>

#include <map>

#include "endpoint_fixture.h"
#include "services/links/built_uri_text.h"

namespace quelvo {
namespace {

using std::chrono::milliseconds;

constexpr const char* kPrimary = "https://api.a.test/api";
constexpr const char* kFallback = "https://api.b.test/api";
// The mirror carries an extra path segment before /api, so a match on host alone would accept URLs
// that do not belong to it.
constexpr const char* kMirror = "https://m.test/__api/api";
constexpr const char* kRegionalMirror = "https://ru1.m.test/__api/api";
// Shares its domain with the fallback but sits in a regional slot, and is therefore classed as
// ru_mirror.
constexpr const char* kRegionalSecond = "https://ru1.b.test/api";
constexpr const char* kDoor = "https://door.test:8443/api";

class EndpointUrlTest : public testing::EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    // The order gives the role: primary, fallback, mirror, then the regional ones.
    useBases({kPrimary, kFallback, kMirror, kRegionalMirror, kRegionalSecond});
    // kPrimary is repeated among the doors on purpose, to show that a base known in two roles is
    // listed once and keeps the class "primary".
    ApiEndpoint::regularDoorBases() = [] {
      return std::optional<std::vector<std::string>>({kDoor, kPrimary});
    };
  }
};

// Scheme, host and port must agree, and the path must end at the base or go on with a slash. So
// /apiary fails although it starts with the text /api, while API.A.TEST:443 matches, as host case
// does not count and 443 is the https default. User info in the URL rules out a match.
TEST_F(EndpointUrlTest, AUrlBelongsToTheBaseWhosePathItContinuesAfterASlash) {
  const struct {
    const char* url;
    // An empty base goes together with the class "other" in every row.
    std::optional<std::string> base;
    const char* origin;
  } cases[] = {
      {"https://api.a.test/api/services/active", kPrimary, "primary"},
      {"https://api.a.test/api", kPrimary, "primary"},
      {"https://API.A.TEST:443/api/x", kPrimary, "primary"},
      {"https://api.a.test/apiary", std::nullopt, "other"},
      {"https://user:pw@api.a.test/api/x", std::nullopt, "other"},
      {"http://api.a.test/api/x", std::nullopt, "other"},
      {"https://api.a.test:444/api/x", std::nullopt, "other"},
      {"https://api.b.test/api/x", kFallback, "fallback"},
      {"https://m.test/__api/api/x", kMirror, "mirror"},
      {"https://m.test/api/x", std::nullopt, "other"},
      {"https://ru1.m.test/__api/api/x", kRegionalMirror, "ru_mirror"},
      {"https://ru1.b.test/api/x", kRegionalSecond, "ru_mirror"},
      {"https://door.test:8443/api/x?k=v", kDoor, "door"},
      {"https://door.test/api/x", std::nullopt, "other"},
      {"not a url", std::nullopt, "other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApiEndpoint::matchingBase(c.url), c.base) << c.url;
    EXPECT_EQ(ApiEndpoint::originClass(c.url), c.origin) << c.url;
  }
}

TEST_F(EndpointUrlTest, RewritingMovesTheBaseAndKeepsTheRest) {
  // The escapes are there to be kept: a decoded %2F or %20 would change the request, so the
  // rewrite must carry the encoded text over untouched.
  const std::string url = "https://api.a.test/api/services/a%20b?x=1&y=%2F#frag";
  // Only the part after the old base moves, here /services/a%20b with its query and fragment, and
  // the new base brings its own port and path prefix.
  EXPECT_EQ(ApiEndpoint::replaceBase(url, kPrimary, kMirror),
            "https://m.test/__api/api/services/a%20b?x=1&y=%2F#frag");
  EXPECT_EQ(ApiEndpoint::replaceBase(url, kPrimary, kDoor),
            "https://door.test:8443/api/services/a%20b?x=1&y=%2F#frag");
  // With nothing after the base the result is the new base itself, without an added slash.
  EXPECT_EQ(ApiEndpoint::replaceBase("https://m.test/__api/api", kMirror, kPrimary),
            "https://api.a.test/api");
}

TEST_F(EndpointUrlTest, ListsKeepTheirOrderWithoutRepeatsAndDoorsJoinFromTheTrial) {
  // The doors are kDoor and kPrimary; the second is already first in the list, so just kDoor is
  // appended and six entries result.
  EXPECT_EQ(ApiEndpoint::candidates(),
            (std::vector<std::string>{kPrimary, kFallback, kMirror, kRegionalMirror,
                                      kRegionalSecond, kDoor}));
  ApiEndpoint::allDoorBases() = [] {
    return std::optional<std::vector<std::string>>({"https://d2.test/api", kDoor});
  };
  ApiEndpoint::fallbackDoorBases() = [] { return std::optional<std::vector<std::string>>(); };
  // Regular doors lead, then allDoorBases adds d2.test, its kDoor being a repeat. An empty
  // optional from fallbackDoorBases adds nothing. kPrimary stays here although it is also a normal
  // base, because repeats are dropped within this list only.
  EXPECT_EQ(ApiEndpoint::_emergencyDoors(),
            (std::vector<std::string>{kDoor, kPrimary, "https://d2.test/api"}));
  // Host names come without the port, so door.test:8443 appears as door.test. d2.test is absent
  // here, as it is no candidate, and appears only among all known hosts.
  EXPECT_EQ(ApiEndpoint::hosts(),
            (std::vector<std::string>{"api.a.test", "api.b.test", "m.test", "ru1.m.test",
                                      "ru1.b.test", "door.test"}));
  EXPECT_EQ(ApiEndpoint::allKnownHosts().back(), "d2.test");

  // Empty optional bases are skipped and repeats keep their first place.
  useBases({kPrimary + std::string("//"), "", kPrimary, "", ""});
  // Trailing slashes are cut before comparing, so the first and third bases become the same text
  // and one entry is left.
  EXPECT_EQ(ApiEndpoint::candidates(), std::vector<std::string>{kPrimary});
  EXPECT_EQ(ApiEndpoint::_current(), kPrimary);
  EXPECT_EQ(ApiEndpoint::originClass(std::string(kPrimary) + "/x"), "primary");
}

TEST(EndpointConfig, TheEnvironmentReplacesTheBuiltInHosts) {
  const std::map<std::string, std::string> env = {
      {"QUELVO_API_BASES", "http://127.0.0.1:1/api/, http://127.0.0.1:2/api//"},
      {"QUELVO_SITE_BASES", "http://127.0.0.1:1/"},
      {"QUELVO_MIRROR_DOMAINS", "m.test,.n.test,"},
      {"QUELVO_MIRROR_PINS", "AAAA=, BBBB="},
  };
  // The lookup returns nullopt for an unset name, which is different from a variable set to an
  // empty value.
  const auto c =
      EndpointConfig::fromEnvironment([&](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
      });
  // Entries are split at commas, trimmed of spaces and stripped of one or more trailing slashes.
  EXPECT_EQ(c.api.primary, "http://127.0.0.1:1/api");
  EXPECT_EQ(c.api.fallback, "http://127.0.0.1:2/api");
  // Two bases were given, so the third slot is empty and the regional list too: the variable
  // replaces the whole set and no built-in host is mixed in.
  EXPECT_EQ(c.api.mirror, "");
  EXPECT_TRUE(c.api.regional.empty());
  EXPECT_EQ(c.site.main, "http://127.0.0.1:1");
  EXPECT_EQ(c.site.mirror, "");
  // A missing leading dot is added, an existing one is kept, and the empty item after the last
  // comma is dropped.
  EXPECT_EQ(c.mirrorPins.domainSuffixes, (std::vector<std::string>{".m.test", ".n.test"}));
  EXPECT_EQ(c.mirrorPins.pins, (std::vector<std::string>{"AAAA=", "BBBB="}));
  EXPECT_EQ(c.mirrorPins.port, 443);

  const auto builtIn = EndpointConfig::fromEnvironment([](const char*) { return std::nullopt; });
  EXPECT_EQ(builtIn.api.regional.size(), 8u);
  EXPECT_EQ(builtIn.mirrorPins.pins.size(), 3u);
  // Catches a built-in pin that lost a character or ran into its neighbour.
  for (const auto& pin : builtIn.mirrorPins.pins) EXPECT_EQ(pin.size(), 44u);
}

TEST(EndpointConfig, ABaseWithoutAHostIsLeftOutWhenTheEnvironmentIsRead) {
  // A rejected entry leaves its slot empty and later ones do not move up. In the first row
  // https:api.b.test/api has no authority part, so the fallback is "" while the third entry is
  // still the mirror. An empty host, a missing scheme and a mailto address are refused alike; a
  // bracketed IPv6 host with a port is accepted.
  const struct {
    const char* bases;
    const char* primary;
    const char* fallback;
    const char* mirror;
  } cases[] = {
      {"https://api.a.test/api, https:api.b.test/api, https://m.test/__api/api",
       "https://api.a.test/api", "", "https://m.test/__api/api"},
      {"https://api.a.test/api, https:///api, api.b.test/api", "https://api.a.test/api", "", ""},
      {"https://api.a.test/api, mailto:x@b.test, https://m.test", "https://api.a.test/api", "",
       "https://m.test"},
      {"https://api.a.test, http://[::1]:8080/api", "https://api.a.test", "http://[::1]:8080/api",
       ""},
  };
  for (const auto& c : cases) {
    const auto config =
        EndpointConfig::fromEnvironment([&](const char* name) -> std::optional<std::string> {
          if (std::string(name) == "QUELVO_API_BASES") return std::string(c.bases);
          return std::nullopt;
        });
    EXPECT_EQ(config.api.primary, c.primary) << c.bases;
    EXPECT_EQ(config.api.fallback, c.fallback) << c.bases;
    EXPECT_EQ(config.api.mirror, c.mirror) << c.bases;
  }
  // A host-less primary refuses the variable: the built-in bases stay.
  const auto builtIn = EndpointConfig::fromEnvironment([](const char*) { return std::nullopt; });
  const auto refused = EndpointConfig::fromEnvironment([](const char* name) {
    return std::string(name) == "QUELVO_API_BASES"
               ? std::optional<std::string>("https:api.a.test/api")
               : std::nullopt;
  });
  EXPECT_EQ(refused.api.primary, builtIn.api.primary);
}

// If the target has no host, the request keeps its old address instead of turning into a URL that
// leads nowhere.
TEST_F(EndpointUrlTest, AHostLessTargetLeavesTheUrlAsItWas) {
  const std::string url = "https://api.a.test/api/services?x=1";
  const struct {
    const char* to;
    std::string expected;
  } cases[] = {
      {"https:api.b.test/api", url},
      {"https:///api", url},
      {"https://api.b.test/api", "https://api.b.test/api/services?x=1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ApiEndpoint::replaceBase(url, kPrimary, c.to), c.expected) << c.to;
  // The host is empty but present, and after an authority a URI path must be empty or begin with a
  // slash. These parts break that rule, so the result is empty text.
  EXPECT_EQ(builtUriText(G_URI_FLAGS_ENCODED, "https", nullptr, "", -1, "api.b.test/api", nullptr,
                         nullptr),
            "");
}

TEST_F(EndpointUrlTest, TheServersSiteChoiceGoesFirstOnlyWhenItIsACandidate) {
  // This is a local copy; an edit to it takes effect only once it is set as current, which is why
  // that call is repeated below.
  auto config = EndpointConfig::current();
  config.site = SiteBaseList{"https://www.a.test/", "https://m.test"};
  EndpointConfig::setCurrentForTest(config);
  EXPECT_EQ(SiteEndpoint::candidates(),
            (std::vector<std::string>{"https://www.a.test", "https://m.test"}));
  SiteEndpoint::setServerChoice("https://m.test");
  // The chosen site moves to the front and is not listed a second time.
  EXPECT_EQ(SiteEndpoint::_preferenceOrder(),
            (std::vector<std::string>{"https://m.test", "https://www.a.test"}));
  // An unknown site also replaces the earlier choice, so the order falls back to the plain
  // candidate list.
  SiteEndpoint::setServerChoice("https://elsewhere.test");
  EXPECT_EQ(SiteEndpoint::_preferenceOrder(), SiteEndpoint::candidates());
  config.site.mirror = "";
  EndpointConfig::setCurrentForTest(config);
  EXPECT_EQ(SiteEndpoint::candidates(), std::vector<std::string>{"https://www.a.test"});
}

// ---- the priority race, on the fake clock ----

struct Answer {
  // Milliseconds on the fake clock, counted from the start of the race.
  int atMs;
  // Position in the probe list; a lower index has the higher priority.
  size_t index;
  std::optional<bool> healthy;  // none: the probe fails
};

struct RaceCase {
  const char* name;
  size_t probes;
  // Indices the predicate turns down. Their probes are still handed over and may answer, but
  // cannot win.
  std::vector<size_t> notAllowed;
  std::vector<Answer> answers;
  std::optional<size_t> winner;
  int decidedAtMs;
};

class PriorityRaceTest : public testing::EndpointTest {};

// The window runs from the start of the race, not from the first answer: a healthy base 1 at 10 ms
// wins at 250, not 260, if base 0 is silent. Base 0 answering at 200 wins at once, since nothing
// above it is pending. A base 0 that drops out at 5 ms ends the wait, so base 1 wins on its answer
// at 100.
TEST_F(PriorityRaceTest, AHigherBaseKeepsPrecedenceFor250msThenTheBestAnsweredWins) {
  // Past 250 ms a healthy answer wins although a higher base is pending, as base 2 does at 400. If
  // the others are unhealthy, the race still waits for the pending one, here until 900. With
  // nobody healthy it ends at the last answer, 600. An excluded base 0 opens no window, so base 1
  // wins at 10.
  const RaceCase cases[] = {
      {"primary answers within the window", 2, {}, {{10, 1, true}, {200, 0, true}}, 0, 200},
      {"primary too slow", 2, {}, {{10, 1, true}, {300, 0, true}}, 1, 250},
      {"primary unhealthy at once", 2, {}, {{5, 0, false}, {100, 1, true}}, 1, 100},
      {"primary fails at once", 2, {}, {{5, 0, std::nullopt}, {100, 1, true}}, 1, 100},
      {"nobody healthy",
       3,
       {},
       {{5, 0, false}, {400, 1, false}, {600, 2, false}},
       std::nullopt,
       600},
      {"marked primary skipped", 2, {0}, {{10, 1, true}, {100, 0, true}}, 1, 10},
      {"after the window the first healthy wins",
       3,
       {},
       {{5, 1, false}, {400, 2, true}, {900, 0, true}},
       2,
       400},
      {"after the window a pending higher base is awaited",
       3,
       {},
       {{5, 1, false}, {100, 2, false}, {900, 0, true}},
       0,
       900},
      {"the window waits for a pending primary", 2, {}, {{20, 1, true}}, 1, 250},
  };
  for (const auto& c : cases) {
    std::vector<Completer<bool>> completers(c.probes);
    std::vector<Task<bool>> probes;
    for (auto& completer : completers) probes.push_back(completer.future());
    std::vector<ScopedTimer> timers;
    for (const auto& a : c.answers) {
      // The timer holds its own copy, which completes the same task that was given to the race.
      auto completer = completers[a.index];
      timers.emplace_back(clock.after(milliseconds(a.atMs), [completer, a] {
        // Unhealthy and failed are separate inputs, false and an exception, yet both must simply
        // take the base out of the race.
        if (a.healthy) {
          completer.complete(*a.healthy);
        } else {
          completer.completeError(std::make_exception_ptr(std::runtime_error("probe failed")));
        }
      }));
    }
    const auto started = clock.now();
    auto decidedAt = std::make_shared<std::optional<milliseconds>>();
    const std::vector<size_t> excluded = c.notAllowed;
    Task<std::optional<size_t>> race =
        ApiEndpoint::_firstAnsweredInPriority(probes, [excluded](size_t i) {
          return std::find(excluded.begin(), excluded.end(), i) == excluded.end();
        });
    race.onDone([decidedAt, started] {
      *decidedAt = std::chrono::duration_cast<milliseconds>(scheduler().now() - started);
    });
    clock.runUntilIdle();
    // Steps of one millisecond let the callback record the exact time; 1000 of them reach past the
    // latest expected decision at 900.
    for (int t = 0; t < 1000 && !race.done(); ++t) clock.advance(milliseconds(1));
    ASSERT_TRUE(race.done()) << c.name;
    EXPECT_EQ(race.get(), c.winner) << c.name;
    // A callback that did not run shows as -1, which no row expects.
    EXPECT_EQ(decidedAt->value_or(milliseconds(-1)), milliseconds(c.decidedAtMs)) << c.name;
    // Some probes are unanswered when the race is decided; the last row gives base 0 no answer at
    // all. They are finished here so that nothing is left waiting in the next case. Completing an
    // answered one again must have no effect.
    for (auto& completer : completers) completer.complete(false);
    clock.runUntilIdle();
  }
  // With no probes the task is finished on return, without a turn of the clock.
  EXPECT_TRUE(ApiEndpoint::_firstAnsweredInPriority({}, [](size_t) { return true; }).done());
}

}  // namespace
}  // namespace quelvo
