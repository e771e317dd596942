// The trial's home hooks over the real live engine: the controller's time warnings reach the
// flow after the next frame, and never once the page is gone or the hooks detached.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/home/nopay_runtime.h"
#include "features/nopay/home/nopay_test_cart_link.h"
#include "features/nopay/screens/nopay_home_hooks.h"
#include "support/nopay/nopay_test_runtime.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"

namespace quelvo::testing {
namespace {

using std::chrono::seconds;

struct PageProbe : public StatefulWidget {
  std::function<void(StateBase*)> report;
  std::unique_ptr<StateBase> createState() const override;
};
class PageProbeState : public State<PageProbe> {
 public:
  void initState() override { widget().report(this); }
  void dispose() override { widget().report(nullptr); }
  Widget build(BuildContext&) override { return SizedBox(0, 0); }
};
std::unique_ptr<StateBase> PageProbe::createState() const {
  return std::make_unique<PageProbeState>();
}

// Flow A as the hooks see it, with the warnings it was handed.
class WarnedFlow : public NopayFlowA {
 public:
  using NopayFlowA::NopayFlowA;
  std::vector<int> warned;
  Task<void> warning(NopayFlowContext, int leftSec) override {
    warned.push_back(leftSec);
    return readyTask();
  }
};

class NopayHomeWarningsTest : public ::testing::Test {
 protected:
  NopayHomeWarningsTest() {
    NopayRuntime::resetForTest();
    // The page's own build of the trial fails: the runtime's engine stays in the holder.
    NopayRuntime::setSetupForTest([](std::string) -> Task<NopayTrialSetup> {
      throw std::runtime_error("the test's trial is built already");
      co_return NopayTrialSetup{};
    });
    savedTray_ = nopayTrayProviderSlot();
    nopayTrayProviderSlot() = {.set = [](std::function<NopayEngine&()>) {}, .clear = [] {}};
    // The holder borrows the runtime's engine.
    Nopay::setEngine(std::shared_ptr<NopayEngine>(std::shared_ptr<void>(), &rt->engine()));
    mountPage();
    hooks = std::make_unique<NopayTrialHomeHooks>(
        NopayHomeCallbacks{}, [this]() -> void* { return page ? &page->context() : nullptr; },
        [] {});
    flow = std::make_shared<WarnedFlow>(rt->engine(), hooks->callbacks);
    hooks->_flowKind = NopayFlow::a;
    hooks->_flow = flow;
  }
  ~NopayHomeWarningsTest() override {
    hooks.reset();
    tester.pumpWidget(SizedBox(0, 0));
    NopayTestCartLink::opener() = nullptr;
    nopayTrayProviderSlot() = savedTray_;
    Nopay::resetForTest();
    NopayRuntime::resetForTest();
  }
  void mountPage() {
    auto probe = std::make_shared<PageProbe>();
    probe->report = [this](StateBase* s) { page = s; };
    tester.pumpWidget(Widget(probe));
    tester.pump();
  }
  // Moves fake time a second a turn, drawing frames, until the condition holds.
  bool runUntil(const std::function<bool()>& condition, int limitS = 900) {
    for (int i = 0; i < limitS && !condition(); ++i) {
      world.advance(seconds(1));
      world.pump([] { return true; });
      tester.pump();
    }
    return condition();
  }
  void started() {
    auto refreshing = rt->engine().refresh(false);
    ASSERT_TRUE(world.finish(refreshing));
    auto starting = rt->engine().start("attempt-1", false);
    ASSERT_TRUE(world.finish(starting));
    ASSERT_EQ(starting.get().kind, NopayStartResultKind::connected);
  }

  NopayTestWorld world;
  std::unique_ptr<NopayTestRuntime> rt = std::make_unique<NopayTestRuntime>(world);
  WidgetTester tester{&world.clock};
  StateBase* page = nullptr;
  std::unique_ptr<NopayTrialHomeHooks> hooks;
  std::shared_ptr<WarnedFlow> flow;

 private:
  NopayTrayProviderSlot savedTray_;
};

TEST_F(NopayHomeWarningsTest, TheControllersWarningsReachTheFlowAfterTheNextFrame) {
  hooks->attach();
  started();
  // The thresholds the server's confirm named, largest first.
  const std::vector<int64_t>& at = rt->controller->thresholds();
  ASSERT_GE(at.size(), 2u);
  ASSERT_TRUE(runUntil([&] { return flow->warned.size() >= at.size(); }));
  EXPECT_EQ(std::vector<int64_t>(flow->warned.begin(), flow->warned.end()), at);
}

TEST_F(NopayHomeWarningsTest, NoWarningReachesTheFlowAfterDetachOrWithoutThePage) {
  hooks->attach();
  started();
  const auto left = [&] { return rt->controller->remainingSeconds().value_or(0); };
  const std::vector<int64_t>& at = rt->controller->thresholds();
  ASSERT_GE(at.size(), 2u);
  // Detached before the first threshold: nothing arrives.
  hooks->detach();
  ASSERT_TRUE(runUntil([&] { return left() < at[0]; }));
  EXPECT_TRUE(flow->warned.empty());
  // Attached again with the page gone: the next warning is dropped.
  hooks->attach();
  tester.pumpWidget(SizedBox(0, 0));
  ASSERT_EQ(page, nullptr);
  ASSERT_TRUE(runUntil([&] { return left() < at.back(); }));
  EXPECT_TRUE(flow->warned.empty());
}

}  // namespace
}  // namespace quelvo::testing
