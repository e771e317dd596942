// The design words, the flag that follows the account's switch, the label's build-time setting
// and the elapsed-time text.
#include <gtest/gtest.h>

#include "pages/home/home_seams.h"
#include "services/my_api/account_info_api.h"
#include "services/my_api/my_api.h"
#include "widgets/home/status/connect_label_flag.h"
#include "widgets/home/status/connected_clock.h"
#include "widgets/home/status/vpn_status_design.h"

namespace quelvo::testing {
namespace {

using D = VpnStatusDesign;

TEST(StatusDesign, ServerWordsParseTrimmedAndCaseless) {
  // Words are trimmed and compared without case, but the hyphen matters: "Gear-A" is gearA, while
  // "gear_a" is unknown and falls back to gearC, as an empty word does. Single letters and words
  // such as "classic" are accepted as further names.
  const std::vector<std::pair<std::string, D>> cases = {
      {" GLOBE ", D::globe},   {"Gear-A", D::gearA},   {"gear_a", D::gearC},
      {"ring2", D::gearC},     {"x", D::gearC},        {"", D::gearC},
      {"classic", D::current}, {"before", D::current}, {"a", D::ring},
      {"B", D::capsule},       {"e", D::arc},          {"gear-b", D::gearB},
      {"i", D::globe},         {"\tjelly\n", D::jelly}};
  for (const auto& [word, design] : cases)
    EXPECT_EQ(VpnStatusDesignFlag::parse(word), design) << "'" << word << "'";
  EXPECT_EQ(toString(D::gearA), "VpnStatusDesign.gearA");
}

TEST(StatusDesign, WhichDesignsHideTheLabelAndTurnTheRingGreen) {
  // Each row gives the design, whether the label is hidden and whether the ring turns green. The
  // two answers are independent: ring turns green and keeps the label, arc hides the label and
  // does not turn green.
  const std::vector<std::tuple<D, bool, bool>> cases = {
      {D::ring, false, true},    {D::capsule, false, false}, {D::accent, false, false},
      {D::halo, true, true},     {D::arc, true, false},      {D::header, true, false},
      {D::gearA, true, false},   {D::gearB, true, false},    {D::gearC, true, false},
      {D::jelly, true, true},    {D::liquid, true, true},    {D::globe, true, true},
      {D::current, false, false}};
  for (const auto& [d, hides, green] : cases) {
    EXPECT_EQ(hidesConnectLabel(d), hides) << toString(d);
    EXPECT_EQ(greenRingWhenOn(d), green) << toString(d);
  }
}

TEST(StatusDesign, TheFlagNotifiesOnlyOnARealChange) {
  // The flag is static and shared by the tests, so it is put back to its default before anything
  // is counted.
  VpnStatusDesignFlag::resetForTest();
  auto& design = VpnStatusDesignFlag::design();
  EXPECT_EQ(design.value(), D::gearC);
  int heard = 0;
  // The subscription is held in a local because the listener must stay registered for the whole
  // test.
  auto sub = design.addListener([&] { ++heard; });
  // A blank word and "gear-c" both resolve to the value already set, so neither may wake a
  // listener.
  VpnStatusDesignFlag::applyServerDesign("   ");
  VpnStatusDesignFlag::applyServerDesign("gear-c");
  EXPECT_EQ(heard, 0);
  VpnStatusDesignFlag::applyServerDesign("halo");
  EXPECT_EQ(design.value(), D::halo);
  VpnStatusDesignFlag::applyServerDesign(" HALO ");
  EXPECT_EQ(heard, 1);
  // An unknown word does not keep the last design: it sets the default again, which after halo is
  // a real change and is counted.
  VpnStatusDesignFlag::applyServerDesign("unknown-design");
  EXPECT_EQ(design.value(), D::gearC);
  EXPECT_EQ(heard, 2);
}

TEST(StatusDesign, TheSwitchHookAppliesOnlyTheAccountsCurrentRevision) {
  VpnStatusDesignFlag::resetForTest();
  VpnStatusDesignFlag::install();
  // The reference leads to the shared hook itself, which install() must have filled in.
  const auto& hook = AccountInfoApi::switchHooks().vpnStatusDesign;
  ASSERT_TRUE(hook);
  const int64_t now = MyAPI::accountRevision().value();
  // An answer that belongs to an earlier account revision is dropped, so a late reply cannot put
  // one account's design on another.
  hook("jelly", now - 1);
  EXPECT_EQ(VpnStatusDesignFlag::design().value(), D::gearC);
  int heard = 0;
  // Listening goes through the seam that the home page uses, which checks the wiring as well as
  // the flag.
  auto sub = homeSeams().listenStatusDesign([&] { ++heard; });
  hook("jelly", now);
  EXPECT_EQ(VpnStatusDesignFlag::design().value(), D::jelly);
  EXPECT_EQ(heard, 1) << "home hears the change";
  // The listener is released first and the shared state is put back after it: the seams, the hook
  // and the flag. Left installed, the hook would still act on switches in later tests.
  sub.reset();
  HomeSeams::resetForTest();
  AccountInfoApi::switchHooks().vpnStatusDesign = nullptr;
  VpnStatusDesignFlag::resetForTest();
}

TEST(StatusDesign, PhasesFollowTheMainControl) {
  // The names read like actions but stand for states: connect means the connection is up, and
  // disconnect means it is down.
  EXPECT_EQ(phaseFor(ConnectState::connect), ConnectLabelPhase::on);
  EXPECT_EQ(phaseFor(ConnectState::disconnect), ConnectLabelPhase::off);
  EXPECT_EQ(phaseFor(ConnectState::connecting), ConnectLabelPhase::connecting);
  EXPECT_EQ(phaseFor(ConnectState::disconnecting), ConnectLabelPhase::disconnecting);
  // These relations depend on the order in which the phases are declared, so reordering the
  // enumeration would break code that compares them.
  EXPECT_LT(ConnectLabelPhase::off, ConnectLabelPhase::connecting);
  EXPECT_LT(ConnectLabelPhase::on, ConnectLabelPhase::disconnecting);
}

TEST(StatusDesign, TheSharedEnumerationsPrintTypeAndMember) {
  EXPECT_EQ(toString(ConnectState::connect), "ConnectState.connect");
  EXPECT_EQ(toString(ConnectState::disconnecting), "ConnectState.disconnecting");
  EXPECT_EQ(toString(ConnectLabelPhase::connecting), "ConnectLabelPhase.connecting");
  EXPECT_EQ(toString(ConnectLabelVariant::b), "ConnectLabelVariant.b");
}

TEST(ConnectLabelFlagParse, TestsTheWordsInOrder) {
  using V = ConnectLabelVariant;
  // Blank text counts as not set and gives layout B, whereas text that is filled in but unknown
  // gives off. Trimming and case are handled as for the design words.
  const std::vector<std::pair<std::string, V>> cases = {
      {"a", V::a}, {" A ", V::a}, {"c", V::c},    {"off", V::off}, {"0", V::off},
      {"b", V::b}, {"B", V::b},   {" on ", V::b}, {"TRUE", V::b},  {"1", V::b},
      {"", V::b},  {"  ", V::b},  {"x", V::off},  {"d", V::off}};
  for (const auto& [text, v] : cases)
    EXPECT_EQ(ConnectLabelFlag::parse(text), v) << "'" << text << "'";
  EXPECT_EQ(ConnectLabelFlag::variant().value(), V::b) << "the default build shows layout B";
}

TEST(ElapsedText, MinutesUnderAnHourThenHours) {
  using std::chrono::seconds;
  // Minutes are padded only when hours are shown: 247 s is 4:07, but 3729 s is 1:02:09. Negative
  // time is held at 0:00, and hours do not roll over into days: 100 * 3600 + 61 gives 100:01:01.
  const std::vector<std::pair<long, std::string>> cases = {
      {0, "0:00"},       {59, "0:59"},    {60, "1:00"},
      {247, "4:07"},     {3599, "59:59"}, {3600, "1:00:00"},
      {3729, "1:02:09"}, {-5, "0:00"},    {100 * 3600 + 61, "100:01:01"}};
  for (const auto& [s, text] : cases) EXPECT_EQ(elapsedText(seconds(s)), text) << s;
}

}  // namespace
}  // namespace quelvo::testing
