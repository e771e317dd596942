// The ring fit when a card under the ring lands late inside its own subtree (its content arrives
// after home's last build, as the paused card's does with the city index): the fit runs again,
// so the ring gives up room and the card stays whole above the collapsed sheet.
#include <gtest/gtest.h>

#include "../home/home_harness.h"
#include "foundation/notifier.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/home/view/ring_fit_loop.h"
#include "widgets/builders.h"
#include "widgets/home/sheet/vpn_sheet.h"

namespace quelvo::testing {
namespace {

class LateCardFit : public HomeHarness {
 protected:
  LateCardFit() {
    HomeViewSeams::resetForTest();
    // The card's height is its own state: home does not rebuild when it changes.
    homeViewSeams().suspendedCard.replace([this](HomeCardArgs) {
      return ValueListenableBuilder<double>(cardHeight, [](BuildContext&, const double& h) {
        return SizedBox({.key = Key("late-card"), .width = 320, .height = h});
      });
    });
  }
  ~LateCardFit() override { HomeViewSeams::resetForTest(); }
  // The fit and the ring's size animation may take a while after a card's change.
  bool settleFit() { return HomeHarness::settleFit(200); }
  double collapsedEdge() {
    Element* e = tester.find(byType<VpnSheet>());
    if (!e) return 0;
    const double h = tester.view().media().size.height;
    return h - e->widget().as<VpnSheet>()->o.minSize * h;
  }

  ValueNotifier<double> cardHeight{20};
};

TEST_F(LateCardFit, ACardThatGrowsByItselfRefitsTheRing) {
  tester.setSize({400, 720});
  HomePageState& home = mount();
  home.rebuild([&] {
    home.model().services._services = {serviceOf(serviceJson("a")), serviceOf(serviceJson("b"))};
    home.model().services._servicesLoading = false;
    home._ensureSelectedService();
  });
  ASSERT_TRUE(settleFit());
  const double roomyRing = tester.rectOf(Key("home-ring")).height;
  ASSERT_LE(tester.rectOf(Key("late-card")).bottom(), collapsedEdge() + 0.5);

  // The card's content lands: it grows without home building again.
  cardHeight.setValue(220);
  ASSERT_TRUE(settleFit());
  const Rect card = tester.rectOf(Key("late-card"));
  const Rect ring = tester.rectOf(Key("home-ring"));
  SCOPED_TRACE(::testing::Message()
               << "ring " << ring.top() << "+" << ring.height << " (was " << roomyRing << "), card "
               << card.top() << "+" << card.height << ", sheet " << collapsedEdge());
  EXPECT_EQ(card.height, 220);
  EXPECT_LT(ring.height, roomyRing);
  EXPECT_GE(card.top(), ring.bottom() - 1);
  EXPECT_LE(card.bottom(), collapsedEdge() + 0.5);

  // And back: the card shrinks by itself and the ring takes its room again.
  cardHeight.setValue(20);
  ASSERT_TRUE(settleFit());
  EXPECT_NEAR(tester.rectOf(Key("home-ring")).height, roomyRing, 1);
}

}  // namespace
}  // namespace quelvo::testing
