// The ring fit on the mounted home: at 400 x 720, 400 x 560 and in TV mode, for each status
// design, the loop stops asking for frames within a bounded number, and the sheet's top stop lies
// under the status row (in TV mode under the ring).
#include <gtest/gtest.h>

#include "../home/home_harness.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/home/view/ring_fit_loop.h"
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
  // Frames until the fit stops running (none for five frames); 0 when it still runs after 80.
  int framesToSettle() {
    int quiet = 0, last = RingFitLoop::fitsRun();
    for (int frames = 1; frames <= 80; ++frames) {
      tester.pump(RootView::kFrameInterval);
      clock.runUntilIdle();
      const int now = RingFitLoop::fitsRun();
      quiet = now == last ? quiet + 1 : 0;
      last = now;
      if (quiet >= 5) return frames - 5;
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
  for (const auto& sz : sizes) {
    for (auto design : designs) {
      SCOPED_TRACE(std::string(sz.name) + " design " + std::to_string(static_cast<int>(design)));
      VpnStatusDesignFlag::design().setValue(design);
      tester.setSize(sz.size);
      tester.setTvMode(sz.tv);
      HomePageState& home = mount();
      home.rebuild([&] {
        home.model().services._services = {serviceOf(serviceJson("a")),
                                           serviceOf(serviceJson("b"))};
        home.model().services._servicesLoading = false;
        home._ensureSelectedService();
      });
      const int frames = framesToSettle();
      EXPECT_GT(frames, 0);
      EXPECT_LE(frames, 30);
      const auto& o = sheet();
      const double H = sz.size.height;
      const double topEdge = H - o.maxSize * H;
      const Rect ring = tester.rectOf(Key("home-ring-slot"));
      EXPECT_GE(topEdge, 56 - 0.5);  // under the app bar and its status row
      if (tester.exists(Key("home-status-row"))) {
        EXPECT_GE(topEdge, tester.rectOf(Key("home-status-row")).bottom() - 0.5);
      }
      // The drawn ring stays clear of the collapsed sheet.
      const double collapsedEdge = H - o.minSize * H;
      const Rect drawn = tester.rectOf(Key("home-ring"));
      EXPECT_GT(drawn.height, 0);
      EXPECT_LE(drawn.bottom(), collapsedEdge + 0.5)
          << "slot " << ring.top() << ".." << ring.bottom();
      EXPECT_LT(o.minSize, o.maxSize + 1e-9);
      unmount();
    }
  }
}

}  // namespace
}  // namespace quelvo::testing
