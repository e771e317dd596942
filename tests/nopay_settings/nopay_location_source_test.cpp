// The trial's location source over the fake engine: the catalogue it builds, what a selection
// means, the texts, applying a choice (with the system-extension question), the rows' RTTs, and
// the bypass probe that falls back to the tunnel.
#include <gtest/gtest.h>

#include "features/nopay/settings/nopay_bypass_probe.h"
#include "features/nopay/settings/nopay_sysext_prompt.h"
#include "features/nopay/settings/screens/nopay_engine_location_source.h"
#include "features/nopay/ui/nopay_tr.h"
#include "foundation/log.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/rtt_vantage/rtt_vantage.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/nopay/live_flow_engine.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using testing::LiveFlowEngine;

// Without the last two arguments the option has no region and no probe address, so it cannot take
// part in a best-location search; a test of that has to supply both.
NopayLocationOption sourceOption(std::string id, std::string country, std::string countryName,
                                 std::string city, std::string region = "",
                                 std::optional<std::string> probe = std::nullopt) {
  NopayLocationOption o;
  o.id = std::move(id);
  o.country = std::move(country);
  o.countryName = std::move(countryName);
  o.cityName = std::move(city);
  o.region = std::move(region);
  o.probeUrl = std::move(probe);
  return o;
}

class NopayLocationSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LocationRttCache::resetForTest();
    // A page under a navigator: its context lives as long as the page is shown.
    tester.pumpWidget(Navigator({.routes = {{"/",
                                             [this](BuildContext&, const RouteSettings&) {
                                               return Builder([this](BuildContext& c) {
                                                 context = &c;
                                                 return SizedBox(1, 1);
                                               });
                                             }}},
                                 .root = true}));
  }
  void TearDown() override {
    // Puts in a prompt that answers no without asking. A test's own prompt captures its locals by
    // reference, so it must not outlive the test.
    nopaySysextPrompt() = [](BuildContext&, NopaySysextIssue) { return readyTask(false); };
    tester.pumpWidget(SizedBox(0, 0));
    LocationRttCache::resetForTest();
  }
  // The tap events logged, by target.
  std::vector<std::string> taps() const {
    std::vector<std::string> out;
    for (const auto& e : engine.recorded.events)
      if (e.name == "nopay_tap") out.push_back(e.props.value("target", ""));
    return out;
  }
  // One pump lets the steps the fake engine has already answered run, but the task may still be
  // pending on return, so callers check done() before get().
  Task<bool> apply(const std::string& id, std::string tap = "apply_location") {
    auto t = source.apply(id, *context, std::move(tap));
    tester.pump();
    return t;
  }

  WidgetTester tester;
  BuildContext* context = nullptr;
  LiveFlowEngine engine;
  // Works on the engine by reference, so a test changes options, view or results there and the
  // same source sees the change. Declared after the engine, the source is destroyed first.
  NopayEngineLocationSource source{engine};
};

TEST_F(NopayLocationSourceTest, OptionsBecomeOneCountryPerUpperCasedCodeInFirstSeenOrder) {
  auto berlin = sourceOption("de-1", "DE", "Germany", " Berlin ", "de-ber");
  berlin.recommended = true;
  auto munich = sourceOption("de-2", "de", "Germany", "Munich");
  munich.ruOpen = true;
  // The code is grouped as sent, only its case aside.
  engine.options = {berlin, sourceOption("fr-1", "FR", "France", ""), munich,
                    sourceOption("x-1", "", "Somewhere", ""),
                    sourceOption("de-3", " de", "Germany", "Hamburg")};
  const auto countries = source.countries();
  // Five options make four countries: DE and de fold into one, while FR, the empty code and " de",
  // whose leading space is kept, stay apart.
  ASSERT_EQ(countries.size(), 4u);
  const VpnCountry& de = countries[0];
  EXPECT_EQ(de.id, "np-DE");
  EXPECT_EQ(de.flag, "de");
  EXPECT_EQ(de.defaultPackageId, std::optional<std::string>("de-1"));
  // One package is enough to mark the country: Berlin alone is recommended and Munich alone has
  // ruOpen.
  EXPECT_TRUE(de.recommended);
  EXPECT_EQ(de.ruReach, std::optional<std::string>("ok"));
  ASSERT_EQ(de.packages.size(), 2u);
  // ready counts down over the whole list in the order the engine gave it. With five options de-1
  // gets 5, fr-1 4, de-2 3 and de-3 1, so Munich has 3 although it is second in its country.
  EXPECT_EQ(de.packages[0].ready, 5);
  EXPECT_EQ(de.packages[1].ready, 3);
  EXPECT_EQ(de.packages[0].cityId(), "np-DE-berlin");
  EXPECT_EQ(de.packages[0].location, std::optional<std::string>("de-ber"));
  EXPECT_FALSE(de.packages[1].location.has_value());
  EXPECT_FALSE(de.packages[0].ruReach.has_value());
  EXPECT_EQ(de.packages[1].ruReach, std::optional<std::string>("ok"));
  ASSERT_EQ(de.packages[0].pricing.size(), 1u);
  EXPECT_EQ(de.packages[0].pricing[0].id, "nopay");
  EXPECT_EQ(de.packages[0].pricing[0].price, "0");
  EXPECT_EQ(de.packages[0].pricing[0].pricingId, "nopay");
  EXPECT_EQ(countries[1].id, "np-FR");
  EXPECT_EQ(countries[1].packages[0].ready, 4);
  // Without a city the place is the country's name.
  EXPECT_EQ(countries[1].packages[0].cityId(), "np-FR-france");
  EXPECT_EQ(countries[1].packages[0].names[0].name, "France");
  EXPECT_EQ(countries[2].id, "np-");
  EXPECT_EQ(countries[3].id, "np- DE");
  EXPECT_EQ(countries[3].packages[0].ready, 1);
  EXPECT_EQ(NopayEngineLocationSource::countryId("fi"), "np-FI");
}

TEST_F(NopayLocationSourceTest, ASelectionMeansTheCurrentExitWhenItsCityHoldsIt) {
  auto second = sourceOption("de-2", "DE", "Germany", "Berlin");
  // The current exit is second in Berlin, so the test can tell it from the city's first exit.
  second.current = true;
  engine.options = {sourceOption("de-1", "DE", "Germany", "Berlin"), second,
                    sourceOption("de-3", "DE", "Germany", "Munich")};
  const auto countries = source.countries();
  EXPECT_EQ(source.currentId(), std::optional<std::string>("de-2"));
  const auto found = NopayEngineLocationSource::locate(countries, source.currentId());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->city.cityId, "np-DE-berlin");
  EXPECT_EQ(found->country.id, "np-DE");
  EXPECT_EQ(source.exitOf(found->country, found->city), std::optional<std::string>("de-2"));
  // Without a city the country's first exit is meant, even though the current one lies in the same
  // country.
  EXPECT_EQ(source.exitOf(countries[0], std::nullopt), std::optional<std::string>("de-1"));
  const auto munich = NopayEngineLocationSource::locate(countries, std::string("de-3"));
  ASSERT_TRUE(munich);
  EXPECT_EQ(source.exitOf(munich->country, munich->city), std::optional<std::string>("de-3"));
  EXPECT_FALSE(NopayEngineLocationSource::locate(countries, std::nullopt));
  EXPECT_FALSE(NopayEngineLocationSource::locate(countries, std::string("zz")));
}

TEST_F(NopayLocationSourceTest, TheSwitchTextsFollowTheViewsSwitchesAndWait) {
  struct Case {
    int64_t left;
    bool unlimited;
    std::optional<int64_t> wait;
    bool canSwitch;
    std::optional<std::string> hint;
    std::string failure;
  };
  // Having no switches left blocks the switch unless they are unlimited, in which case there is no
  // hint. The wait of 37 seconds does not block: the choice stays open, and it is the failure text
  // that changes to name the seconds.
  const std::vector<Case> cases = {
      {0, false, std::nullopt, false, npTr("switches_none"), npTr("apply_failed")},
      {1, false, std::nullopt, true, npTr("switches_one"), npTr("apply_failed")},
      {3, false, 37, true, trPlural("nopay.a.switches_many", 3, {{"n", "3"}}),
       npTr("switch_wait", {{"n", "37"}})},
      {0, true, std::nullopt, true, std::nullopt, npTr("apply_failed")},
  };
  engine.options = {sourceOption("de-1", "DE", "Germany", "Berlin", "de-ber", "https://p.test/a")};
  for (const auto& c : cases) {
    NopayHomeView view;
    view.switchesLeft = c.left;
    view.switchesUnlimited = c.unlimited;
    view.switchWaitSeconds = c.wait;
    engine.setView(view);
    SCOPED_TRACE(c.left);
    EXPECT_EQ(source.canSwitch(), c.canSwitch);
    EXPECT_EQ(source.canFindBest(), c.canSwitch);
    EXPECT_EQ(source.hint(), c.hint);
    EXPECT_EQ(source.failureMessage(), c.failure);
  }
  EXPECT_NE(npTr("switch_wait", {{"n", "37"}}), "nopay.a.switch_wait");
}

TEST_F(NopayLocationSourceTest, FindBestNeedsAnOptionWithAProbeAddressAndARegion) {
  // A pair trial's exits carry neither.
  engine.options = {sourceOption("x1", "DE", "Germany", ""), sourceOption("x2", "NL", "", "")};
  EXPECT_TRUE(source.canSwitch());
  EXPECT_FALSE(source.canFindBest());
  // The address alone does not do: a measured time is stored and looked up by region.
  engine.options.push_back(sourceOption("s1", "FI", "Finland", "Helsinki", "", "https://p.test/"));
  EXPECT_FALSE(source.canFindBest());
  engine.options.back().region = "fi-hel";
  EXPECT_TRUE(source.canFindBest());
}

TEST_F(NopayLocationSourceTest, TheInertEngineOffersNothingButKeepsItsDefaultHint) {
  NopayEngineOff off;
  NopayEngineLocationSource inert(off);
  EXPECT_TRUE(inert.countries().empty());
  EXPECT_FALSE(inert.currentId());
  // The default view still has two switches left, as the hint below shows, so a switch counts as
  // possible though there is no option to switch to.
  EXPECT_TRUE(inert.canSwitch());
  EXPECT_FALSE(inert.canFindBest());
  EXPECT_EQ(inert.hint(), trPlural("nopay.a.switches_many", 2, {{"n", "2"}}));
  auto applying = inert.apply("de-1", *context);
  tester.pump();
  ASSERT_TRUE(applying.done());
  EXPECT_FALSE(applying.get());
}

TEST_F(NopayLocationSourceTest, ApplyLogsEveryTapAndSwitchesOnlyToAnotherKnownOption) {
  auto current = sourceOption("de-1", "DE", "Germany", "Berlin");
  current.current = true;
  engine.options = {current, sourceOption("nl-1", "NL", "Netherlands", "Amsterdam")};
  // Choosing the current exit counts as success without a switch, and an unknown id as failure. In
  // both cases the options are read and switchTo is not called.
  auto same = apply("de-1");
  ASSERT_TRUE(same.done());
  EXPECT_TRUE(same.get());
  auto unknown = apply("zz");
  ASSERT_TRUE(unknown.done());
  EXPECT_FALSE(unknown.get());
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"locationOptions", "locationOptions"}));
  engine.calls.clear();
  auto other = apply("nl-1", "best_apply");
  ASSERT_TRUE(other.done());
  EXPECT_TRUE(other.get());
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"locationOptions", "switchTo nl-1"}));
  engine.switchResult = false;
  auto refused = apply("nl-1");
  ASSERT_TRUE(refused.done());
  EXPECT_FALSE(refused.get());
  // Taps are logged whatever the outcome, also for the current and the unknown choice, under the
  // name the caller passed.
  EXPECT_EQ(taps(), (std::vector<std::string>{"apply_location", "apply_location", "best_apply",
                                              "apply_location"}));
}

TEST_F(NopayLocationSourceTest, APendingSystemExtensionIssueAsksAndARetryTurnsTheTrialOn) {
  engine.options = {sourceOption("nl-1", "NL", "Netherlands", "Amsterdam")};
  engine.switchResult = false;
  // A switch happens while the trial runs: the view names no issue then, the live side does.
  NopayHomeView view;
  view.stage = NopayHomeStage::running;
  engine.setView(view);
  engine.issue = NopaySysextIssue::location;
  std::vector<NopaySysextIssue> asked;
  bool retry = true;
  // Captures asked and retry by reference, so setting retry to false further down changes the
  // answer without installing a new prompt.
  nopaySysextPrompt() = [&](BuildContext&, NopaySysextIssue issue) {
    asked.push_back(issue);
    return readyTask(bool(retry));
  };
  auto first = apply("nl-1");
  tester.pump();
  ASSERT_TRUE(first.done());
  // The switch itself was refused; the true comes from turning the trial on after the prompt asked
  // for a retry.
  EXPECT_TRUE(first.get());
  EXPECT_EQ(asked, std::vector<NopaySysextIssue>{NopaySysextIssue::location});
  EXPECT_EQ(engine.calls.back(), "turnOn");
  retry = false;
  engine.calls.clear();
  auto declined = apply("nl-1");
  tester.pump();
  ASSERT_TRUE(declined.done());
  EXPECT_FALSE(declined.get());
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"locationOptions", "switchTo nl-1"}));
  // The page went while the switch ran: nobody is asked.
  asked.clear();
  // Calls the source directly, because the helper's pump would let the switch finish before the
  // page is removed. With the page gone the outcome is false and the prompt stays silent.
  auto gone = source.apply("nl-1", *context);
  tester.pumpWidget(SizedBox(0, 0));
  tester.pump();
  ASSERT_TRUE(gone.done());
  EXPECT_FALSE(gone.get());
  EXPECT_TRUE(asked.empty());
}

TEST_F(NopayLocationSourceTest, ARowsRttIsTheFastestCachedRegionOfItsPackages) {
  engine.options = {sourceOption("de-1", "DE", "Germany", "Berlin", "de-ber"),
                    sourceOption("de-2", "DE", "Germany", "Berlin", ""),
                    sourceOption("de-3", "DE", "Germany", "Berlin", "de-ber2"),
                    sourceOption("de-4", "DE", "Germany", "Munich", "de-muc")};
  // de-2 has no region and so no cached time. Berlin takes the smaller of 80 and 40; Munich's 10
  // counts when the whole country is asked for.
  LocationRttCache::record("de-ber", 80, "test");
  LocationRttCache::record("de-ber2", 40, "test");
  LocationRttCache::record("de-muc", 10, "test");
  const auto countries = source.countries();
  const auto berlin = NopayEngineLocationSource::locate(countries, std::string("de-1"));
  ASSERT_TRUE(berlin);
  const auto city = source.rttFor(berlin->country, berlin->city);
  ASSERT_TRUE(city);
  EXPECT_EQ(city->ms, 40);
  EXPECT_EQ(source.rttFor(berlin->country, std::nullopt)->ms, 10);
  // The row's label carries the trial's key.
  tester.pumpWidget(
      Builder([&](BuildContext&) { return source.rttLabel(countries[0], berlin->city); }));
  EXPECT_TRUE(tester.exists(byKey(Key("nopay-rtt-np-DE-np-DE-berlin"))));
  tester.pumpWidget(
      Builder([&](BuildContext&) { return source.rttLabel(countries[0], std::nullopt); }));
  EXPECT_TRUE(tester.exists(byKey(Key("nopay-rtt-np-DE"))));
}

// A channel that answers from a script, one entry per call; a missing entry answers no path.
struct ScriptedChannel {
  std::vector<std::optional<std::vector<NopayJson>>> answers;
  int calls = 0;
  NopayBypassChannel fn() {
    // The function holds a pointer to this object, so the channel must outlive the probe built
    // with it.
    return [this](std::vector<std::string>, std::chrono::milliseconds) {
      // The count goes up past the script too, so a test can check how often the channel was
      // asked. Setting it back to 0 starts the script from its first entry. With one entry, the
      // second call has at = 1 and answers no path.
      const int at = calls++;
      if (at >= static_cast<int>(answers.size()))
        return readyTask(std::optional<std::vector<NopayJson>>());
      return readyTask(std::optional<std::vector<NopayJson>>(answers[at]));
    };
  }
};

class TunnelProbe : public LocationProbe {
 public:
  Task<std::optional<ProbeDuration>> measure(const VpnPackage&) override {
    ++measured;
    // 70 differs from the channel's scripted samples, so a result of 70 shows that the tunnel was
    // used.
    return readyTask(std::optional<ProbeDuration>(ProbeDuration(std::chrono::milliseconds(70))));
  }
  void close() override { closed = true; }
  int measured = 0;
  bool closed = false;
};

VpnPackage probedPackage(const std::string& url) {
  VpnPackage p;
  p.id = "p";
  p.probeUrl = url;
  return p;
}

// status and ms are taken as JSON values so that a test can send a wrong type, such as the text
// "40".
NopayJson sample(const std::string& url, NopayJson status, NopayJson ms) {
  return {{"url", url}, {"status", status}, {"ms", ms}};
}

std::optional<int64_t> msOf(const Task<std::optional<ProbeDuration>>& t) {
  EXPECT_TRUE(t.done());
  // A pending task has already failed the expectation; it is turned into no value here so that
  // get() is not called on it.
  if (!t.done() || !t.get()) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(*t.get()).count();
}

class NopayBypassProbeTest : public ::testing::Test {
 protected:
  std::shared_ptr<NopayBypassProbe> make(int samples) {
    return std::make_shared<NopayBypassProbe>(samples, kNopayBypassTimeout, channel.fn(),
                                              [this] { return tunnel; });
  }
  Task<std::optional<ProbeDuration>> measure(NopayBypassProbe& probe, const std::string& url) {
    auto t = probe.measure(probedPackage(url));
    tester.pump();
    return t;
  }
  WidgetTester tester;
  ScriptedChannel channel;
  std::shared_ptr<TunnelProbe> tunnel = std::make_shared<TunnelProbe>();
  const std::string url = "https://probe.test/de";
};

TEST_F(NopayBypassProbeTest, AnsweringChannelGivesItsSmallestSampleAndLeavesTheTunnelAlone) {
  // One call per sample. The first gives 80. In the second the 5 ms belongs to another address and
  // is passed over, and status 204 counts as an answer just as 200 does, so the result is the
  // smaller of 80 and 50.
  channel.answers = {
      std::vector<NopayJson>{sample(url, 200, 80)},
      std::vector<NopayJson>{sample("https://other.test/", 200, 5), sample(url, 204, 50)}};
  auto probe = make(2);
  EXPECT_EQ(msOf(measure(*probe, url)), 50);
  EXPECT_TRUE(probe->isBypass());
  EXPECT_EQ(tunnel->measured, 0);
  // Lost samples are no answer, not a failure, and still no reason for the tunnel.
  channel.calls = 0;
  // Status 0 is no answer, and an ms sent as text is not a number, so both samples drop out. The
  // channel itself did answer, which is why the bypass stays on.
  channel.answers = {std::vector<NopayJson>{sample(url, 0, 40)},
                     std::vector<NopayJson>{sample(url, 200, "40")}};
  EXPECT_EQ(msOf(measure(*probe, url)), std::nullopt);
  EXPECT_TRUE(probe->isBypass());
  EXPECT_EQ(tunnel->measured, 0);
  // Without an https target nothing is asked.
  channel.calls = 0;
  EXPECT_EQ(msOf(measure(*probe, "http://probe.test/")), std::nullopt);
  EXPECT_EQ(channel.calls, 0);
}

TEST_F(NopayBypassProbeTest, NoPathTurnsTheBypassOffForGoodAndMeasuresThroughTheTunnel) {
  LogCapture log;
  channel.answers = {std::vector<NopayJson>{sample(url, 200, 80)}};  // then no path
  auto probe = make(2);
  RttVantage vantage{"net-1", true, std::string("ru")};
  ASSERT_TRUE(vantage.contextFor(probe.get()));
  EXPECT_EQ(vantage.contextFor(probe.get())->rfind("b:", 0), 0u);
  // The 80 ms the channel had already given is discarded: once the path is missing, the tunnel's
  // 70 is the answer for the whole measurement.
  EXPECT_EQ(msOf(measure(*probe, url)), 70);
  EXPECT_FALSE(probe->isBypass());
  EXPECT_EQ(channel.calls, 2);
  EXPECT_TRUE(log.contains("[nopay] best location: no bypass path, measuring through the tunnel"));
  // Measured inside the tunnel now: its rows carry no bypass context.
  EXPECT_FALSE(vantage.contextFor(probe.get()));
  EXPECT_EQ(msOf(measure(*probe, url)), 70);
  // Still 2: the second measurement goes straight to the tunnel without trying the channel again.
  EXPECT_EQ(channel.calls, 2);
  EXPECT_EQ(tunnel->measured, 2);
  probe->close();
  EXPECT_TRUE(tunnel->closed);
}

TEST_F(NopayBypassProbeTest, ThePickersProbeIsAFreshOneSampleBypassProbeOnTheDesktopChannel) {
  auto [close, probe] = NopayRttLabel::probe();
  auto* bypass = dynamic_cast<NopayBypassProbe*>(probe.get());
  ASSERT_NE(bypass, nullptr);
  EXPECT_EQ(bypass->samples(), 1);
  EXPECT_EQ(bypass->timeout(), kNopayBypassTimeout);
  EXPECT_TRUE(bypass->isBypass());
  auto answer = NopayBypassProbe::_channel({url}, kNopayBypassTimeout);
  // The channel on this platform answers at once and without a value, which the probe takes as no
  // path.
  ASSERT_TRUE(answer.done());
  EXPECT_FALSE(answer.get().has_value());
  // Nothing has been measured with this probe, so no tunnel probe has been fetched yet.
  EXPECT_FALSE(bypass->tunnelProbe());
  close();
  // The first probe is still held, so a new one cannot sit at the same address and the comparison
  // does tell them apart.
  EXPECT_NE(NopayRttLabel::probe().second, probe);
}

}  // namespace
}  // namespace quelvo
