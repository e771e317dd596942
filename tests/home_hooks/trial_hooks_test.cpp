// The trial's home callbacks, built once per page, and a newer home page keeping working hooks
// after an older one goes.
#include <gtest/gtest.h>

#include "hooks_harness.h"
#include "pages/login_page.h"
#include "pages/signup_page.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "widgets/lifecycle.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Counts calls of the hooks factory. The fixture's constructor zeroes both counters, so each test
// starts from 0.
int gBuilt = 0;
int gTrialHooksPresses = 0;

class TrialHooksTest : public HooksHarness {
 protected:
  TrialHooksTest() {
    gBuilt = gTrialHooksPresses = 0;
    // The replacement counts the call and hands all three arguments on to the seam's fallback, so
    // the page gets the hooks the fallback builds and not a stub.
    homeHooksSeams().nopayHooks.replace([](NopayHomeCallbacks callbacks,
                                           std::function<void*()> context,
                                           std::function<void()> refresh) {
      ++gBuilt;
      return homeHooksSeams().nopayHooks.fallback()(std::move(callbacks), std::move(context),
                                                    std::move(refresh));
    });
  }
};

TEST_F(TrialHooksTest, TheCallbacksAnswerFromTheLivingPage) {
  auto& h = home({serviceJson("svc-a"), serviceJson("svc-b"), serviceJson("free:saved")});
  auto& hooks = h._nopay();
  // A second call has to return the same object without another run of the factory, which is why
  // gBuilt stays at 1.
  EXPECT_EQ(&h._nopay(), &hooks);
  EXPECT_EQ(gBuilt, 1);
  const auto& cb = hooks.callbacks;
  // Of the three listed ids, svc-a and svc-b count as own and free:saved does not, so the count is
  // 2.
  EXPECT_EQ(cb.ownVpnCount(), 2);
  EXPECT_TRUE(cb.hasSavedFreeService());
  EXPECT_EQ(hooks.context(), h.buildContext());
  const int rebuilds = h.rebuilds();
  hooks.rebuild();
  EXPECT_EQ(h.rebuilds(), rebuilds + 1);

  // The last entry, free:saved, is removed. The same callbacks are asked again: the count stays 2
  // while the saved-free answer turns false, so they read the page's model at each call and hold
  // no snapshot.
  h.rebuild([&] { h.model().services._services.pop_back(); });
  EXPECT_EQ(cb.ownVpnCount(), 2);
  EXPECT_FALSE(cb.hasSavedFreeService());
}

TEST_F(TrialHooksTest, TheAuthCallbacksOpenTheirPages) {
  auto& h = home({serviceJson("svc-a")});
  const auto& cb = h._nopay().callbacks;
  struct Case {
    const char* name;
    std::function<Task<void>()> open;
    const char* route;
  };
  const std::vector<Case> cases = {
      {"sign-up", [&] { return cb.openAuth(true); }, kSignUpPageRoute},
      {"sign-in", [&] { return cb.openAuth(false); }, kLoginPageRoute},
      {"google", [&] { return cb.openAuthAutoStart(LoginAutoStart::google); }, kLoginPageRoute},
  };
  // Each round starts from home on top and has to return there, since the next case checks the
  // last route name again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto opened = c.open();
    settle();
    tester.pump(1s);
    EXPECT_EQ(routeNames().back(), c.route);
    // The google case opens the same route as plain sign-in, so the route name can't tell them
    // apart and the page's autoStart is read as well.
    if (std::string(c.name) == "google") {
      const auto* page = tester.find(byType<LoginPage>())->widget().as<LoginPage>();
      EXPECT_EQ(page->autoStart, LoginAutoStart::google);
    }
    navigator().pop();
    settle();
    tester.pump(1s);
    // The task returned by the callback is awaited only after the pop, when the opened page has
    // gone.
    ASSERT_TRUE(until([&] { return opened.done(); }));
  }
}

TEST_F(TrialHooksTest, TheStoreReviewMomentIsOnlyAQuietResumedHomeOnTop) {
  auto& h = home({serviceJson("svc-a")});
  EXPECT_TRUE(h._storeReviewMoment());
  // One condition is broken at a time and restored before the next: the trial offer, the lifecycle
  // state, then a page above home. The final true answer shows that none of them leaves a lasting
  // refusal behind.
  h.model().trial._windowTrialOffer = json{{"eligible", true}};
  EXPECT_FALSE(h._storeReviewMoment());
  h.model().trial._windowTrialOffer.reset();
  appLifecycle().moveTo(LifecycleState::inactive);
  EXPECT_FALSE(h._storeReviewMoment());
  appLifecycle().moveTo(LifecycleState::resumed);
  settle();
  (void)MyNavigator::pushToRightOn(navigator(), "above home", SizedBox(5, 5));
  settle();
  tester.pump(1s);
  EXPECT_FALSE(h._storeReviewMoment());
  navigator().pop();
  settle();
  tester.pump(1s);
  EXPECT_TRUE(h._storeReviewMoment());
}

TEST_F(TrialHooksTest, ANewerPageKeepsWorkingHooksAfterTheOlderGoes) {
  // The scripted ring is installed before either page is mounted, and each press it receives is
  // counted.
  ScriptedRingHooks::use();
  ScriptedRingHooks::ring = [] {
    ++gTrialHooksPresses;
    return true;
  };
  scriptedReads().listed = {serviceOf(serviceJson("svc-a"))};
  const auto keyed = [this](const char* key) {
    auto p = std::make_shared<HomePage>(HomePageOptions{.engine = engine});
    p->key = Key(key);
    return Widget(p);
  };
  tester.pumpWidget(Column({keyed("older")}));
  settle();
  tester.pumpWidget(Column({keyed("older"), keyed("newer")}));
  settle();
  auto& slots = HomeHookSlots::instance();
  // Read while both pages are mounted, when the slot belongs to the page that registered last. It
  // is compared below with the surviving state.
  const void* newer = slots.oskelSelectedServiceIdHook.owner;
  tester.pumpWidget(Column({keyed("newer")}));
  settle();
  ASSERT_EQ(tester.findAll(byType<HomePage>()).size(), 1u);
  auto& live = tester.stateOf<HomePageState>(byType<HomePage>());
  // The slot stores its owner as a HomeContext pointer turned into void*. The state is cast the
  // same way first, because a base class subobject can have another address than the whole object.
  ASSERT_EQ(static_cast<const void*>(static_cast<HomeContext*>(&live)), newer);

  live.rebuild(
      [&] { live.model().selection._selectedService = live.model().services._services[0]; });
  ASSERT_TRUE(slots.oskelSelectedServiceIdHook.fn);
  EXPECT_EQ(slots.oskelSelectedServiceIdHook.fn(), "svc-a");
  ASSERT_TRUE(engine->hook);
  EXPECT_EQ(engine->hook(), live.model().selection._selectedService);
  // The tray still reaches the newer page.
  spawn(DesktopTray::instance().dispatch("vpn"), "tray dispatch");
  settle();
  // Exactly one press: 0 would mean that the older page took the tray's handler with it, 2 that
  // more than one handler answered.
  EXPECT_EQ(gTrialHooksPresses, 1);
  const auto push = slots.pushSelectVpnHook.fn("svc-a");
  settle();
  ASSERT_TRUE(push.done());
  EXPECT_TRUE(push.get());
}

}  // namespace
}  // namespace quelvo::testing
