// Home's ways into the fixer reach its real page: the card's fix button and the give-up notice's
// fixer action push "Autofix Page" with the page itself, over a scripted run.
#include <gtest/gtest.h>

#include "../autofix/scripted_autofix_run.h"
#include "autofix_harness.h"
#include "features/autofix/autofix_card.h"
#include "features/autofix/autofix_page.h"
#include "features/autofix/autofix_trigger.h"
#include "pages/home/view/autofix_home_card.h"
#include "pages/home/view/home_notice_slots.h"
#include "pages/home/view/home_view_seams.h"
#include "utils/page_registry.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

// The fixture installs the real fixer pages and the real home card, and replaces just the
// controller with a scripted run. Home sits under a root Navigator, so the tests can press a way
// into the fixer and look for the page that was pushed. The runs are kept to show how many were
// created and started.
class AutofixPageEntryTest : public AutofixHarness {
 protected:
  AutofixPageEntryTest() {
    HomeViewSeams::resetForTest();
    AutofixTrigger::resetForTest();
    installHomeNoticeSlots();
    installAutofixHomeCard();
    installAutofixPages(pages());
    autofixSeams().createController.replace([this](std::string, AutofixCallbacks) {
      runs.push_back(std::make_shared<autofix_test::ScriptedAutofixRun>());
      return HomeAutofixControllerPtr(runs.back());
    });
  }
  ~AutofixPageEntryTest() override {
    // Home is unmounted before the seams and the trigger it uses are reset.
    unmount();
    HomeViewSeams::resetForTest();
    AutofixTrigger::resetForTest();
  }
  HomePageState& underNavigator() {
    gAutofixListed = {serviceOf(serviceJson("svc-a"))};
    // Home is pumped as the "/" route here, because pushing the fixer's page needs a navigator
    // above it.
    tester.pumpWidget(Navigator(
        {.routes = {{"/", [this](BuildContext&, const RouteSettings&) { return page(); }}},
         .root = true}));
    settle();
    auto& home = state();
    // The model is filled by hand after the first settle, so no server list has to be loaded for
    // the selection.
    home.model().services._services = gAutofixListed;
    home.model().services._servicesLoading = false;
    home.model().selection._selectedService = gAutofixListed[0];
    home.model().connect._selectedProtocol = P::wireguard;
    return home;
  }
  void settleLong() {
    // Four rounds make 1600 ms of frames. Pending tasks run before each pump, so work started by
    // one frame is done before the next.
    for (int i = 0; i < 4; ++i) {
      clock.runUntilIdle();
      tester.pump(Duration(400));
    }
  }
  std::vector<std::shared_ptr<autofix_test::ScriptedAutofixRun>> runs;
};

TEST_F(AutofixPageEntryTest, TheCardOpensTheFixersPage) {
  underNavigator();
  const ConnectResult failed(ConnectResultReason::unknown, "handshake timed out");
  AutofixTrigger::recordConnect("wireguard", failed, "svc-a");
  // The failures have to lie more than the gap apart for the card to appear.
  clock.advance(kAutofixStampGap + std::chrono::seconds(1));
  AutofixTrigger::recordConnect("wireguard", failed, "svc-a");
  ASSERT_TRUE(until([&] { return tester.exists(byTypeName("AutofixCard")); }));
  // Calls the callback the card was built with, the same one its fix button uses.
  tester.find(byTypeName("AutofixCard"))->widget().as<AutofixCardWidget>()->o.onFix();
  settleLong();
  ASSERT_TRUE(tester.exists(byType<AutofixPage>()));
  // One press creates one run and starts it once.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]->starts, 1);
}

TEST_F(AutofixPageEntryTest, TheGiveUpNoticesFixerActionOpensThePage) {
  underNavigator();
  // The notice's action takes no part in the card's triggers, so no failures are recorded for it.
  auto action = homeSeams().giveUpNoticeOpener(true);
  ASSERT_TRUE(action);
  action();
  settleLong();
  EXPECT_TRUE(tester.exists(byType<AutofixPage>()));
}

}  // namespace
}  // namespace quelvo::testing
