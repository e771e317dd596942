#pragma once
// A home page under a root navigator inside a snack-bar host, flow C on top of it, and stand-ins
// for the test-drive and ended pages that report their own state.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/flow_c/nopay_c_checks_page.h"
#include "features/nopay/screens/nopay_ended_page.h"
#include "features/nopay/screens/nopay_flow_c.h"
#include "foundation/microtask.h"
#include "pages/home/home_hooks.h"
#include "pages/login_page.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {

// A page that tells who holds its state.
struct ReportingPage : public StatefulWidget {
  std::function<void(StateBase*)> report;
  std::unique_ptr<StateBase> createState() const override;
};
class ReportingPageState : public State<ReportingPage> {
 public:
  void initState() override { widget().report(this); }
  void dispose() override { widget().report(nullptr); }
  Widget build(BuildContext&) override { return SizedBox(0, 0); }
};
inline std::unique_ptr<StateBase> ReportingPage::createState() const {
  return std::make_unique<ReportingPageState>();
}
inline Widget reportingPage(std::function<void(StateBase*)> report) {
  auto page = std::make_shared<ReportingPage>();
  page->report = std::move(report);
  return Widget(page);
}

// What the home page's auth callbacks were asked, and what a sign-in does to the trial.
struct FlowCHome {
  std::vector<std::string> auth;
  // What the sign-in page does before it closes; nothing when unset (the guest gave up).
  std::function<Task<void>()> onSignedIn;

  NopayHomeCallbacks callbacks() {
    NopayHomeCallbacks c;
    c.openAuth = [this](bool signUp) {
      auth.push_back(signUp ? "signUp" : "signIn");
      return onSignedIn ? onSignedIn() : readyTask();
    };
    c.openAuthAutoStart = [this](LoginAutoStart provider) {
      auth.push_back(provider == LoginAutoStart::google ? "google" : "apple");
      return onSignedIn ? onSignedIn() : readyTask();
    };
    return c;
  }
};

// Mounts the home page on the tester and installs the stand-in pages; the flow is the caller's.
class FlowCStage {
 public:
  explicit FlowCStage(WidgetTester& tester) : tester_(tester) {
    NavigatorOptions o;
    o.root = true;
    o.routes["/"] = [this](BuildContext&, const RouteSettings&) {
      return reportingPage([this](StateBase* s) { home = s; });
    };
    tester_.pumpWidget(SnackBarHost(Navigator(std::move(o)), true));
    tester_.pump();
    current() = this;
    pages().add<NopayTestDriveArgs>(kNopayTestDrivePageRoute, [](const NopayTestDriveArgs& args) {
      FlowCStage* stage = current();
      stage->driveActions = args;
      return reportingPage([stage](StateBase* s) { stage->drive = s; });
    });
    pages().add<NopayEndedArgs>(
        kNopayEndedRoute,
        [](const NopayEndedArgs& args) {
          current()->endedWith = args.end;
          return reportingPage([](StateBase*) {});
        },
        PageTransition::atOnce);
  }
  ~FlowCStage() {
    current() = nullptr;
    PageRegistry::resetForTest();
  }
  // The stage whose stand-ins the registry builds (its builders take nothing of their own).
  static FlowCStage*& current() {
    static FlowCStage* stage = nullptr;
    return stage;
  }
  FlowCStage(const FlowCStage&) = delete;
  FlowCStage& operator=(const FlowCStage&) = delete;

  NopayFlowContext ctx() const { return NopayFlowContext::of(*home); }
  std::vector<std::string> routes() { return routeNames(tester_); }
  size_t countOf(const std::string& name) {
    size_t n = 0;
    for (const auto& r : routes()) n += r == name ? 1 : 0;
    return n;
  }

  StateBase* home = nullptr;
  StateBase* drive = nullptr;
  NopayTestDriveArgs driveActions;
  std::optional<NopayEndInfo> endedWith;

 private:
  WidgetTester& tester_;
};

}  // namespace quelvo::testing
