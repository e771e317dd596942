// The ring fit on the mounted home: at 400 x 720, 400 x 560 and in TV mode, for each status
// design, the loop stops asking for frames within a bounded number, and the sheet's top stop lies
// under the status row (in TV mode under the ring).
#include <gtest/gtest.h>

#include "../home/home_harness.h"
#include "pages/home/view/home_view_seams.h"
#include "widgets/home/sheet/vpn_sheet.h"
#include "widgets/home/status/vpn_status_design.h"

namespace quelvo::testing {
namespace {

class RingFitSettle : public HomeHarness {
 protected:
  RingFitSettle() { HomeViewSeams::resetForTest(); }
  ~RingFitSettle() override {
    VpnStatusDesignFlag::resetForTest();
    HomeViewSeams::resetForTest();
  }
  // Frames until none is asked for; 0 when it did not stop within 80.
  int framesToSettle() {
    for (int frames = 1; frames <= 80; ++frames) {
      tester.pump(RootView::kFrameInterval);
      clock.runUntilIdle();
      if (!tester.view().frameScheduled() && !tester.view().hasActiveTickers()) return frames;
    }
    return 0;
  }
  const VpnSheetOptions& sheet() {
    Element* e = tester.find(byType<VpnSheet>());
    EXPECT_NE(e, nullptr);
    return e->widget().as<VpnSheet>()->o;
  }
};

TEST_F(RingFitSettle, SettlesForEveryDesignAndSize) {
  struct Size3 {
    const char* name;
    Size size;
    bool tv;
  };
  const Size3 sizes[] = {
      {"400x720", {400, 720}, false}, {"400x560", {400, 560}, false}, {"tv", {1280, 720}, true}};
  const VpnStatusDesign designs[] = {VpnStatusDesign::ring, VpnStatusDesign::capsule,
                                     VpnStatusDesign::gearC, VpnStatusDesign::header};
  answerServices({serviceJson("a"), serviceJson("b")});
  for (const auto& sz : sizes) {
    for (auto design : designs) {
      SCOPED_TRACE(std::string(sz.name) + " design " + std::to_string(static_cast<int>(design)));
      VpnStatusDesignFlag::design().setValue(design);
      tester.setSize(sz.size);
      tester.setTvMode(sz.tv);
      HomePageState& home = mount();
      ASSERT_TRUE(until([&] { return !home.model().services._services.empty(); }));
      EXPECT_GT(framesToSettle(), 0);
      const auto& o = sheet();
      const double H = sz.size.height;
      const double topEdge = H - o.maxSize * H;
      const Rect ring = tester.rectOf(Key("home-ring-slot"));
      EXPECT_GE(topEdge, 56 - 0.5);  // under the app bar and its status row
      if (tester.exists(Key("home-status-row"))) {
        EXPECT_GE(topEdge, tester.rectOf(Key("home-status-row")).bottom() - 0.5);
      }
      if (sz.tv) {
        EXPECT_GE(topEdge, ring.bottom() + 2 - 0.5);
      }
      EXPECT_LT(o.minSize, o.maxSize + 1e-9);
      unmount();
    }
  }
}

}  // namespace
}  // namespace quelvo::testing
