/*
 * Mounts the real page over a fake clock and platform, so a test can drive it from phase to phase
 * and read what it did. A test calls open() once with a phase, moves on with to() or tap(), and
 * each of these settles the clock and the widget tree before returning. Events, drafts and
 * connection-check openings collect in the fixture's fields, where the checks read them.
 */
#pragma once
// The fixer's page under a navigator with a scripted controller: the test sets the phase and
// the state, counts the operations the buttons call, and holds the hand-back when it wants to.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "features/autofix/autofix_controller.h"
#include "features/autofix/autofix_events.h"
#include "features/autofix/autofix_page.h"
#include "features/autofix/autofix_trigger.h"
#include "scripted_autofix_run.h"
#include "services/happ_connect_policy.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::autofix_test {

struct AutofixSentEvent {
  std::string name;
  TelemetryProps props;
};

class AutofixPageTest : public ::testing::Test {
 protected:
  // The statics are reset before the recorder is installed, and the recorder is in place before
  // anything is pumped, so no event is missed.
  AutofixPageTest() : tester(&clock) {
    AutofixEvents::resetForTest();
    AutofixTrigger::resetForTest();
    AutofixEvents::recorder() = [this](std::string name, TelemetryProps props) {
      events.push_back({std::move(name), std::move(props)});
    };
    HappConnectPolicy::serverEnabled.setValue(false);
    run = std::make_shared<ScriptedAutofixRun>();
    // Tall enough that the cards under the solution are on screen to be tapped.
    tester.setSize({560, 2400});
    tester.pumpWidget(Navigator({.routes = {{"/",
                                             [this](BuildContext&, const RouteSettings&) {
                                               // The builder's context lies below the navigator,
                                               // which is what a push needs. It is stored during
                                               // the pump, so root is null until then.
                                               return Builder([this](BuildContext& c) {
                                                 root = &c;
                                                 return SizedBox(0, 0);
                                               });
                                             }}},
                                 .root = true}));
    tester.pump();
  }
  // The tree is taken down and pending work is run first, while the recorder still points at a
  // live fixture. The recorder captures this object, so it must be cleared before the fields are
  // destroyed.
  ~AutofixPageTest() override {
    tester.pumpWidget(SizedBox(0, 0));
    clock.runUntilIdle();
    HappConnectPolicy::serverEnabled.setValue(true);
    AutofixEvents::recorder() = nullptr;
    AutofixEvents::resetForTest();
    AutofixTrigger::resetForTest();
  }

  AutofixPageArgs args() {
    AutofixPageArgs a;
    a.controller = run;
    a.locationLabel = "Frankfurt";
    a.openAssistantWithDraft = [this](std::string d) { drafts.push_back(std::move(d)); };
    // Notes at the moment of opening whether the hand-back was over: true when none is held or the
    // held one has completed. This lets a test check the order of the two.
    a.openConnectionCheck = [this] {
      ++checksOpened;
      restoredAtCheck = !run->holdRestore || run->holdRestore->isCompleted();
    };
    return a;
  }
  // The phase is scripted before the push, so the page's first build already sees it.
  void open(AutofixPhase phase) {
    run->script(phase);
    (void)MyNavigator::pushToRightRaw(*root, kAutofixPageRoute, MakeAutofixPage(args()));
    settle();
  }
  void to(AutofixPhase phase) {
    run->script(phase);
    settle();
  }
  // Work on the clock can cause a rebuild and a rebuild can schedule more work, so the two
  // alternate for four rounds, with time passing in each pump for animations.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      clock.runUntilIdle();
      tester.pump(Duration(500));
    }
  }
  bool shows(const std::string& key) const { return tester.exists(byKey(Key(key))); }
  void tap(const std::string& key) {
    tester.tap(byKey(Key(key)));
    settle();
  }
  size_t sent(const std::string& name) const {
    size_t n = 0;
    for (const auto& e : events) n += e.name == name;
    return n;
  }
  // Searches from the newest event back and gives null if none matches. The pointer goes into the
  // events vector, so a later event may invalidate it.
  const AutofixSentEvent* last(const std::string& name) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->name == name) return &*it;
    }
    return nullptr;
  }
  AutofixPageState& page() { return tester.stateOf<AutofixPageState>(byType<AutofixPage>()); }

  // The clock is declared before the tester, which keeps its address: members are built in this
  // order and destroyed in reverse, so the clock outlives the tester.
  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  WidgetTester tester;
  BuildContext* root = nullptr;
  std::shared_ptr<ScriptedAutofixRun> run;
  std::vector<AutofixSentEvent> events;
  std::vector<std::string> drafts;
  int checksOpened = 0;
  bool restoredAtCheck = false;
};

}  // namespace quelvo::autofix_test
