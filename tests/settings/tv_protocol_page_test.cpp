// The TV protocol page headless in TV mode: what a choice answers, when it asks first, and where
// the focus starts.
#include "pages/tv/tv_protocol_page.h"

#include <gtest/gtest.h>

#include "pages/home/home_seams.h"
#include "settings_fixture.h"
#include "utils/tv_device.h"

namespace quelvo::testing {
namespace {

using T = VPNProtocolType;

class TvProtocolPageTest : public SettingsTest {
 protected:
  TvProtocolPageTest() {
    HomeSeams::resetForTest();
    TvDevice::_apply(true);
  }
  ~TvProtocolPageTest() override {
    tester.pumpWidget(SizedBox(0, 0));
    HomeSeams::resetForTest();
  }
  // Opens the page as the home does, through its seam.
  void open(TvProtocolPageArgs args) {
    // Each call replaces the previous task, so `closed()` and `result` speak of the page opened
    // last.
    result = homeSeams().tvProtocolPage(home, std::move(args));
    settle();
  }
  // The list leaves out openvpn on purpose for the focus test, which passes it as a current
  // protocol that has no row.
  static TvProtocolPageArgs args(bool automatic, bool tunnelUp, T current = T::wireguard) {
    return {.protocols = {T::quelvo, T::wireguard, T::hysteria},
            .current = current,
            .automatic = automatic,
            .tunnelUp = tunnelUp};
  }
  bool closed() { return result.done(); }
  // Starts at the keyed element and climbs through at most three parents, comparing each with the
  // element that has the focus. The limit keeps a focused container far above from counting as the
  // row. No focus or an unknown key gives false.
  bool focusOn(const char* key) {
    const FocusNode* focused = tester.view().focus().primary();
    // The node sits on the focusable's element, at or just above the keyed one.
    Element* keyed = tester.find(Key(key));
    for (int up = 0; focused != nullptr && keyed != nullptr && up < 4;
         ++up, keyed = keyed->parent()) {
      if (focused->element() == keyed) return true;
    }
    return false;
  }
  Task<std::optional<TvProtocolChoice>> result;
};

// The tunnel is up in both halves, so a real change would ask first. Picking what is already
// selected must close the page without a question and answer nullopt, both for automatic and for a
// named protocol.
TEST_F(TvProtocolPageTest, ChoosingThePresentSelectionClosesWithNothingAndNoDialog) {
  open(args(true, true));
  EXPECT_EQ(topRoute(), kTvProtocolPageRoute);
  tester.tap(Key("tv-protocol-auto"));
  settle();
  ASSERT_TRUE(closed());
  EXPECT_EQ(result.get(), std::nullopt);
  EXPECT_FALSE(shows("tv-protocol-confirm-action"));

  open(args(false, true));
  tester.tap(Key("tv-protocol-wireguard"));
  settle();
  ASSERT_TRUE(closed());
  EXPECT_EQ(result.get(), std::nullopt);
}

// The page starts on wireguard, so automatic and hysteria are both changes. Cancelling the first
// closes only the question: the task is still pending and the page can take another choice.
TEST_F(TvProtocolPageTest, WithTheTunnelUpAChangeAsksFirstAndCancelStays) {
  open(args(false, true));
  tester.tap(Key("tv-protocol-auto"));
  settle();
  ASSERT_TRUE(shows("tv-protocol-confirm-action"));
  // The focus starts on the confirming button, so a remote control can accept at once.
  EXPECT_TRUE(focusOn("tv-protocol-confirm-action"));
  tester.tap(Key("tv-protocol-confirm-cancel"));
  settle();
  EXPECT_FALSE(closed());
  EXPECT_EQ(topRoute(), kTvProtocolPageRoute);

  tester.tap(Key("tv-protocol-hysteria"));
  settle();
  tester.tap(Key("tv-protocol-confirm-action"));
  settle();
  ASSERT_TRUE(closed());
  // The answer holds hysteria, the row that was confirmed, and nothing of the cancelled automatic
  // choice.
  EXPECT_EQ(result.get(), std::optional(TvProtocolChoice{T::hysteria}));
}

TEST_F(TvProtocolPageTest, WithTheTunnelDownAnotherRowClosesAtOnceWithItsChoice) {
  open(args(false, false));
  tester.tap(Key("tv-protocol-auto"));
  settle();
  ASSERT_TRUE(closed());
  // An empty choice means automatic was picked, while nullopt means that nothing changed. The
  // caller has to keep the two apart.
  EXPECT_EQ(result.get(), std::optional(TvProtocolChoice{}));
  EXPECT_FALSE(shows("tv-protocol-confirm-action"));
}

// If the current protocol has no row, as with openvpn here, the focus falls back to automatic, so
// the remote control still has a place to start.
TEST_F(TvProtocolPageTest, FocusStartsOnTheSelectedRowOrOnAutomatic) {
  const struct {
    const char* name;
    TvProtocolPageArgs args;
    const char* focused;
  } cases[] = {
      {"automatic", args(true, false), "tv-protocol-auto"},
      {"the current protocol", args(false, false), "tv-protocol-wireguard"},
      {"a current that is not listed", args(false, false, T::openvpn), "tv-protocol-auto"},
  };
  for (const auto& c : cases) {
    open(c.args);
    tester.pump();
    EXPECT_TRUE(focusOn(c.focused)) << c.name;
    // Leaving with the back button must complete the task too, and it clears the page away before
    // the next case opens its own.
    tester.backButton();
    settle();
    EXPECT_TRUE(closed()) << c.name;
  }
}

}  // namespace
}  // namespace quelvo::testing
