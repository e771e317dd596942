// What the home view hands the location sheet and the update banner on the mounted home: the
// handle-only sheet under a card in TV mode, a search that a drag interrupts, and the update banner
// standing over the invite offer banner.
#include <gtest/gtest.h>

#include "../home/home_harness.h"
#include "pages/home/view/home_navigation.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/home/view/ring_fit_loop.h"
#include "widgets/draggable_sheet.h"
#include "widgets/home/sheet/vpn_sheet.h"

namespace quelvo::testing {
namespace {

// The view seams are shared by the whole process, so they are reset both before and after each
// test; a builder replaced in one test must not reach the next, nor outlive the locals it
// captured.
class SheetWiring : public HomeHarness {
 protected:
  SheetWiring() { HomeViewSeams::resetForTest(); }
  ~SheetWiring() override { HomeViewSeams::resetForTest(); }

  // Looks the sheet up anew on each call, since a rebuild may put another widget with other
  // options in its place. Call it again after a settle rather than keep the reference.
  const VpnSheetOptions& sheet() {
    Element* e = tester.find(byType<VpnSheet>());
    EXPECT_NE(e, nullptr);
    return e->widget().as<VpnSheet>()->o;
  }
  // Services, loading flag and selection change inside one rebuild, so home builds once with all
  // of them in place. The fit has not settled on return; callers run settleFit before they read
  // the sheet.
  HomePageState& mountWithServices() {
    HomePageState& home = mount();
    home.rebuild([&] {
      home.model().services._services = {serviceOf(serviceJson("a")), serviceOf(serviceJson("b"))};
      home.model().services._servicesLoading = false;
      home._ensureSelectedService();
    });
    return home;
  }
};

TEST_F(SheetWiring, UnderAHomeCardTheTvSheetKeepsOnlyItsHandle) {
  // The builder is replaced before home mounts and serves both cases, so TV mode is the one
  // difference between them.
  homeViewSeams().suspendedCard.replace([](HomeCardArgs) {
    return Widget(SizedBox({.key = Key("test-card"), .width = 300, .height = 40}));
  });
  struct Case {
    bool tv;
    bool handleOnly;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.tv ? "tv" : "desktop");
    tester.setSize({1280, 900});
    tester.setTvMode(c.tv);
    mountWithServices();
    ASSERT_TRUE(settleFit());
    const auto& o = sheet();
    EXPECT_EQ(o.handleOnly, c.handleOnly);
    if (c.handleOnly) {
      EXPECT_EQ(o.headerHeight, 10);
    } else {
      EXPECT_GT(o.headerHeight, 10) << "the header's own height";
    }
    EXPECT_TRUE(o.compactHint) << "a home card takes the header's room";
    // The next case mounts its own home, so this one has to go first.
    unmount();
  }
}

TEST_F(SheetWiring, ADragDuringASearchKeepsTheSheetWhereTheUserLeftIt) {
  struct Case {
    const char* name;
    bool drag;
  };
  for (const Case& c : {Case{"no drag", false}, Case{"drag", true}}) {
    SCOPED_TRACE(c.name);
    tester.setSize({400, 720});
    mountWithServices();
    ASSERT_TRUE(settleFit());
    DraggableSheetController* sheetAt = sheet().controller.get();
    ASSERT_NE(sheetAt, nullptr);
    // Copied as a number before the search starts, because the final check compares against the
    // stop the sheet had at the outset.
    const double collapsed = sheet().minSize;
    ASSERT_NEAR(sheetAt->size(), collapsed, 0.005);

    sheet().data.onSearchActive(true);
    ASSERT_TRUE(settleFit());
    ASSERT_NEAR(sheetAt->size(), sheet().maxSize, 0.005) << "a search opens the sheet";
    // Halfway between the two stops, so it can't be mistaken for either: with stops at 0.2 and 0.8
    // it would be 0.5, far beyond the tolerance of 0.005.
    const double userPlace = (collapsed + sheet().maxSize) / 2;
    if (c.drag) {
      // The drag is played in two steps: the callback that tells home the user took the sheet,
      // then the move itself. Without a drag, ending the search brings the sheet back to its
      // collapsed stop.
      sheet().onUserDrag();
      sheetAt->jumpTo(userPlace);
    }
    sheet().data.onSearchActive(false);
    ASSERT_TRUE(settleFit());
    EXPECT_NEAR(sheetAt->size(), c.drag ? userPlace : collapsed, 0.005);
    unmount();
  }
}

TEST_F(SheetWiring, TheUpdateBannerStandsOverTheInviteOfferBanner) {
  std::optional<UpdateBannerArgs> seen;
  // Each build overwrites seen, so after the settle it holds the arguments of the latest one. The
  // lambda refers to a local; home is unmounted within each pass, and the fixture drops the
  // builder afterwards.
  homeViewSeams().updateBanner.replace([&seen](UpdateBannerArgs a) {
    seen = a;
    return Widget(Positioned({.left = 0, .top = 0, .child = SizedBox(1, 1)}));
  });
  struct Case {
    const char* name;
    double inviteHeight;  // 0: no invite offer banner
    double bottomGap;
  };
  // A banner 60 high gives a gap of 60 + 4 + 12 - 12 = 64; without a banner the gap is 0.
  for (const Case& c : {Case{"invite banner", 60, 60 + 4 + 12 - 12}, Case{"none", 0, 0}}) {
    SCOPED_TRACE(c.name);
    homeViewSeams().inviteBanner.replace([h = c.inviteHeight]() -> Widget {
      if (h == 0) return Widget();
      return SizedBox({.key = Key("test-invite"), .width = 300, .height = h});
    });
    tester.setSize({400, 800});
    HomePageState& home = mount();
    home.rebuild([&] {
      home.model().services._services.clear();
      home.model().services._servicesLoading = false;
    });
    ASSERT_TRUE(settleFit());
    ASSERT_TRUE(seen.has_value());
    EXPECT_DOUBLE_EQ(seen->bottomGap, c.bottomGap);
    ASSERT_TRUE(seen->sheetHeight.has_value()) << "the committed collapsed sheet";
    EXPECT_GT(*seen->sheetHeight, 0);
    EXPECT_FALSE(seen->hidden);
    unmount();
    // Cleared so that the next case can't pass on arguments left from this one.
    seen.reset();
  }
}

// On a short screen the empty account's start sheet drops to 0.2 under an invite offer banner.
TEST_F(SheetWiring, TheInviteOfferBannerLowersTheEmptyAccountsStartSheet) {
  struct Case {
    const char* name;
    double height;
    bool invite;
    // The stop as a share of the screen's height. The usual height is 12 + 160.7 = 172.7, which is
    // about 0.27 of 640 and 0.216 of 800.
    double minStop;
  };
  // Lowering takes both a short screen and a banner: each of the other two cases lacks one of them
  // and keeps the 172.7 stop.
  for (const Case& c :
       {Case{"short, banner", 640, true, 0.2}, Case{"short, none", 640, false, (12 + 160.7) / 640},
        Case{"tall, banner", 800, true, (12 + 160.7) / 800}}) {
    SCOPED_TRACE(c.name);
    homeViewSeams().inviteBanner.replace([invite = c.invite]() -> Widget {
      if (!invite) return Widget();
      return SizedBox({.key = Key("test-invite"), .width = 300, .height = 60});
    });
    tester.setSize({400, c.height});
    HomePageState& home = mount();
    home.rebuild([&] {
      home.model().services._services.clear();
      home.model().services._servicesLoading = false;
      home.model().suspended._suspendedLoading = false;
    });
    ASSERT_TRUE(settleFit());
    Element* e = tester.find(byType<DraggableSheetWidget>());
    ASSERT_NE(e, nullptr);
    const double areaHeight = tester.view().media().size.height;
    // The expected stops are divided by the screen's height, so they hold only if the sheet's area
    // has that same height.
    ASSERT_DOUBLE_EQ(areaHeight, c.height) << "the area is the screen";
    EXPECT_NEAR(e->widget().as<DraggableSheetWidget>()->o.minSize, c.minStop, 1e-9);
    unmount();
  }
}

// The TV protocol page draws each protocol as the pill's menu does: the premium one as "QuelvoVPN"
// with its badge under it.
TEST_F(SheetWiring, TheTvProtocolPageLabelsThePremiumProtocolWithItsBadge) {
  // Static so that the lambda below can use it without a capture. It keeps its value when the test
  // is repeated in one process, hence the reset.
  static std::optional<TvProtocolPageArgs> opened;
  opened.reset();
  homeSeams().tvProtocolPage.replace(
      [](BuildContext*, TvProtocolPageArgs a) -> Task<std::optional<TvProtocolChoice>> {
        opened = std::move(a);
        // Answers at once with no choice, so the spawned task isn't left waiting for a page.
        return readyTask(std::optional<TvProtocolChoice>());
      });
  engine->available = std::vector<VPNProtocolType>{VPNProtocolType::wireguard};
  HomePageState& home = mountWithServices();
  ASSERT_TRUE(settleFit());
  ASSERT_FALSE(home._availableProtocols().empty());
  spawn(openTvProtocolChoice(&home), "tv protocol page");
  ASSERT_TRUE(until([&] { return opened.has_value(); }));
  ASSERT_TRUE(opened->labelBuilder);
  // The label is built directly and pumped on its own, so the premium protocol need not be among
  // those the engine offers; here that is WireGuard alone.
  tester.pumpWidget(opened->labelBuilder(VPNProtocolType::quelvoKestrix));
  EXPECT_TRUE(tester.exists(byText("QuelvoVPN")));
  EXPECT_FALSE(tester.exists(byText("QuelvoVPN KESTRIX")));
  EXPECT_TRUE(tester.exists(Key("kestrix-badge")));
}

}  // namespace
}  // namespace quelvo::testing
