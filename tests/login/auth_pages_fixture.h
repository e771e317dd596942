#pragma once
// The sign-in pages on a navigator of their own, headless, against the fake backend and daemon
// (real HTTP on loopback, fake time) with the fake platform (browser, alerts).
#include <any>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "session/session_harness.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {

class AuthPagesTest : public SessionTest {
 protected:
  explicit AuthPagesTest(Widget root = nullptr) : tester(&clock) {
    tester.setSize({480, 1400});
    Widget first = root ? root : Widget(SizedBox(0, 0));
    // Under the root snack bar host, as in the application: what a page says as it closes shows
    // over the page below.
    tester.pumpWidget(
        SnackBarHost(Navigator({.routes = {{"/",
                                            [this, first](BuildContext&, const RouteSettings&) {
                                              return Builder([this, first](BuildContext& c) {
                                                home = &c;
                                                return first;
                                              });
                                            }}},
                                .root = true}),
                     true));
  }

  // Pushes page like every page does and lets its transition finish.
  void open(const std::string& name, Widget page) {
    results.push_back(MyNavigator::pushToRightRaw(*home, name, std::move(page)));
    settle();
  }
  void settle() { tester.pump(Duration(600)); }
  // Real I/O and frames until done holds.
  bool until(const std::function<bool()>& done,
             std::chrono::milliseconds realLimit = std::chrono::seconds(10)) {
    return runMainLoopUntil(
        [&] {
          tester.pump();
          return done();
        },
        realLimit);
  }
  // Real I/O and frames until nothing is on its way, for answers that must not change anything.
  void drain() {
    ASSERT_TRUE(quiet->wait(clock, [this] { tester.pump(); })) << "the app did not come to rest";
  }
  NavigatorState& navigator() { return *navigatorOf(*home); }
  std::string topRoute() { return navigator().current()->name(); }
  size_t depth() { return navigator().routes().size(); }
  bool shows(const std::string& key) { return tester.exists(byText(tr(key))); }
  nlohmann::json bodyOf(const fakes::FakeRequest& r) { return nlohmann::json::parse(r.body); }

  fake::FakePlatform platform;
  WidgetTester tester;
  BuildContext* home = nullptr;
  std::vector<Task<std::any>> results;
};

}  // namespace quelvo::testing
