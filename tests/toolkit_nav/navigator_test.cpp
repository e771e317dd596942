// Navigator, route kinds, dialogs and modal sheets, headless on the fake clock.
#include <gtest/gtest.h>

#include "foundation/scheduler.h"
#include "testing/nav_tester.h"
#include "widgets/back_listeners.h"
#include "widgets/bottom_sheet.h"
#include "widgets/controls.h"
#include "widgets/text.h"
#include "widgets/text_field.h"

namespace quelvo {
namespace {

// Pushes, replaces and pops routes on a root navigator under a fake clock, and checks the route
// stack, the painted texts and the value each request answers. The fixture builds a new navigator
// for every test from one table of named routes, with Log attached to write its events down as
// strings in order. A push, dialog or sheet returns a task that finishes when its route leaves the
// stack. That result travels through the microtask queue, so tests drain the queue before they
// read an answer. Settling the frames matters separately: the stack changes at once, while pages
// slide in and out over several frames.
struct Log : NavigatorObserver {
  std::vector<std::string> events;
  void didPush(const Route& r, const Route* p) override {
    events.push_back("push " + r.name() + " on " + (p ? p->name() : "-"));
  }
  void didPop(const Route& r, const Route* p) override {
    events.push_back("pop " + r.name() + " to " + (p ? p->name() : "-"));
  }
  void didRemove(const Route& r, const Route*) override { events.push_back("remove " + r.name()); }
  void didReplace(const Route* n, const Route* o) override {
    events.push_back("replace " + o->name() + " by " + n->name());
  }
};

// A page whose state waits a second after it is shown and then rebuilds.
struct WaitingPageState;
struct WaitingPage : StatefulOf<WaitingPage, WaitingPageState> {
  // Points at a flag in the fixture. It has to be set before the page is shown, because wait()
  // writes through it when the page is gone by the time it wakes.
  bool* finishedUnmounted = nullptr;
};
struct WaitingPageState : State<WaitingPage> {
  int builds = 0;
  void initState() override { spawn(wait(), "waiting page"); }
  Task<void> wait() {
    // The alive token and the flag pointer are copied into the coroutine before it sleeps. The
    // state may be destroyed during the wait, and after that neither widget() nor setState() may
    // be reached through it.
    auto alive = this->alive();
    bool* flag = widget().finishedUnmounted;
    co_await sleep(Duration(1000));
    // With the page gone, only the copies above are used: the flag is raised and the coroutine
    // ends without a rebuild.
    if (!alive) {
      *flag = true;
      co_return;
    }
    setState();
  }
  Widget build(BuildContext&) override {
    ++builds;
    return Text("waiting");
  }
};

class NavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NavigatorOptions o;
    // Makes this the navigator that rootNavigator() returns, which nav() and ctx() rely on.
    o.root = true;
    o.observers = {&log};
    o.routes["/"] = [](BuildContext&, const RouteSettings&) { return Text("home"); };
    o.routes["/detail"] = [](BuildContext&, const RouteSettings& s) {
      // The cast throws unless the argument is exactly a std::string, so callers wrap their text
      // in std::string; a bare literal would arrive as a const char*.
      return Text("detail " + std::any_cast<std::string>(s.arguments));
    };
    o.routes["/form"] = [](BuildContext&, const RouteSettings&) { return Text("form"); };
    o.routes["/confirm"] = [](BuildContext&, const RouteSettings&) { return Text("confirm"); };
    o.routes["/waiting"] = [this](BuildContext&, const RouteSettings&) {
      auto w = std::make_shared<WaitingPage>();
      w->finishedUnmounted = &finishedUnmounted;
      return Widget(w);
    };
    o.routes["/guarded"] = [this](BuildContext&, const RouteSettings&) {
      // Reads allowPop at the moment of the back request, so a test can change the guard's mind
      // without rebuilding the page.
      return PopScope({.canPop = [this] { return allowPop; },
                       .onPopInvoked = [this](bool didPop) { popInvocations.push_back(didPop); },
                       .child = Text("guarded")});
    };
    // The navigator of the test before must have unregistered itself when its tree was torn down.
    ASSERT_EQ(rootNavigator(), nullptr);
    t.pumpWidget(Navigator(std::move(o)));
    ASSERT_NE(rootNavigator(), nullptr);
  }
  // Valid only once SetUp has pumped the navigator; before that the pointer is null.
  NavigatorState& nav() { return *rootNavigator(); }
  BuildContext& ctx() { return nav().context(); }

  WidgetTester t;
  Log log;
  bool finishedUnmounted = false;
  bool allowPop = false;
  std::vector<bool> popInvocations;
};

TEST_F(NavigatorTest, APageOpenedByNameAnswersTheValueItIsPoppedWith) {
  auto result = nav().pushNamed<int>("/detail", std::string("Berlin"));
  t.pumpAndSettle();
  auto stack = routeStack(t);
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack[1].name, "/detail");
  EXPECT_EQ(std::any_cast<std::string>(stack[1].arguments), "Berlin");
  EXPECT_TRUE(t.exists(byText("detail Berlin")));
  EXPECT_TRUE(nav().canPop());
  EXPECT_FALSE(result.done());

  EXPECT_TRUE(nav().pop(42));
  // The route leaves the stack as soon as pop returns, but its page stays in the tree until the
  // closing animation has settled, which is why the text is looked for only further down.
  EXPECT_EQ(routeNames(t), std::vector<std::string>{"/"});
  drainMicrotasks();
  ASSERT_TRUE(result.done());
  EXPECT_EQ(result.get(), 42);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byText("detail Berlin")));
  EXPECT_FALSE(nav().canPop());
  EXPECT_FALSE(nav().pop(1)) << "the first page stays";
  // The refused pop of the first page leaves no event behind.
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"push / on -", "push /detail on /", "pop /detail to /"}));
}

TEST_F(NavigatorTest, AResultOfAnotherTypeOrAnUnknownNameAnswersNothing) {
  auto wrongType = nav().pushNamed<int>("/form");
  // The pusher waits for an int and gets a string. The route is popped all the same, and the
  // mismatch turns into an empty answer.
  nav().pop(std::string("text"));
  // No route has this name, so nothing is pushed and the task finishes empty instead of waiting
  // for ever.
  auto unknown = nav().pushNamed<int>("/nowhere");
  drainMicrotasks();
  ASSERT_TRUE(wrongType.done() && unknown.done());
  EXPECT_EQ(wrongType.get(), std::nullopt);
  EXPECT_EQ(unknown.get(), std::nullopt);
  EXPECT_EQ(routeNames(t), std::vector<std::string>{"/"});
}

TEST_F(NavigatorTest, APoppedPageWhoseCoroutineStillWaitsEndsItHarmlessly) {
  nav().open("/waiting");
  t.pumpAndSettle();
  // This reference is good only while the page is mounted, so it is not used after the pop.
  auto& page = t.stateOf<WaitingPageState>(byType<WaitingPage>());
  EXPECT_TRUE(page.mounted());
  nav().pop();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byType<WaitingPage>()));
  // The sleep began when the page was first mounted, so 1500 ms are sure to carry the clock past
  // its one second. The flag proves that the coroutine woke up and found its page gone.
  t.pump(Duration(1500));
  EXPECT_TRUE(finishedUnmounted);
}

TEST_F(NavigatorTest, RoutesBelowAnOpaquePageStayMountedButAreNotDrawn) {
  nav().open("/form");
  // Stops part way through the slide, when the new page does not yet cover the old one. The texts
  // come in paint order, lowest route first.
  t.pump(Duration(100));
  EXPECT_TRUE(t.paint().texts() == (std::vector<std::string>{"home", "form"}))
      << "both drawn during the slide";
  t.pumpAndSettle();
  EXPECT_EQ(t.paint().texts(), std::vector<std::string>{"form"});
  // Mounted and painted are different things: the finder still sees the covered page, though
  // paint() no longer draws it.
  EXPECT_TRUE(t.exists(byText("home")));
  // Only the top route is current, while a covered one remains active as long as it is in the
  // stack.
  EXPECT_TRUE(nav().routes()[1]->isCurrent());
  EXPECT_FALSE(nav().routes()[0]->isCurrent());
  EXPECT_TRUE(nav().routes()[0]->isActive());

  // A fade route keeps the page below drawn beneath it.
  nav().open("/confirm", {}, RouteKind::fade);
  t.pumpAndSettle();
  EXPECT_EQ(t.paint().texts(), (std::vector<std::string>{"form", "confirm"}));
}

TEST_F(NavigatorTest, StackEditsAnswerTheTakenRoutesWithNothing) {
  auto form = nav().pushNamed<int>("/form");
  auto confirm = nav().pushNamed<int>("/confirm");
  t.pumpAndSettle();
  // Takes /form out from under /confirm. It was never popped with a value, so its task answers
  // nothing.
  nav().removeRouteBelow(*nav().current());
  EXPECT_EQ(routeNames(t), (std::vector<std::string>{"/", "/confirm"}));
  // The 7 is not for the new page: it is the result handed to the replaced /confirm, whose task
  // answers it below.
  auto detail = nav().pushReplacementNamed("/detail", std::string("x"), 7);
  t.pumpAndSettle();
  EXPECT_EQ(routeNames(t), (std::vector<std::string>{"/", "/detail"}));
  nav().open("/form");
  nav().open("/form");
  // Removes both forms and /detail in one go, which also finishes the detail task.
  nav().popUntilFirst();
  t.pumpAndSettle();
  EXPECT_EQ(routeNames(t), std::vector<std::string>{"/"});
  drainMicrotasks();
  EXPECT_EQ(form.get(), std::nullopt);
  EXPECT_EQ(confirm.get(), 7);
  EXPECT_TRUE(detail.done());
  // Entries 0 to 2 are the pushes of /, /form and /confirm, so the removal is entry 3.
  EXPECT_EQ(log.events[3], "remove /form");
  EXPECT_EQ(log.events[5], "replace /confirm by /detail");
}

TEST_F(NavigatorTest, BackIsRefusedByAGuardedPageWhichHearsIt) {
  nav().open("/guarded");
  t.pumpAndSettle();
  // The guard refuses while allowPop is false: the page stays on top and is told false. Once the
  // flag is set, the same request pops it and it is told true.
  sendBack(t);
  EXPECT_EQ(routeNames(t).back(), "/guarded");
  EXPECT_EQ(popInvocations, std::vector<bool>{false});
  allowPop = true;
  sendBack(t);
  EXPECT_EQ(routeNames(t), std::vector<std::string>{"/"});
  EXPECT_EQ(popInvocations, (std::vector<bool>{false, true}));
}

TEST_F(NavigatorTest, AGuardedFirstPageHearsARefusedBackToo) {
  (void)nav().pushReplacementNamed("/guarded");
  t.pumpAndSettle();
  ASSERT_EQ(routeStack(t).size(), 1u);
  // Replacing the first page left the guarded one alone in the stack, so maybePop answers false
  // both times. The guard is told only about the first request, which it refused itself.
  EXPECT_FALSE(nav().maybePop());
  EXPECT_EQ(popInvocations, std::vector<bool>{false});
  allowPop = true;  // an accepting guard at the bottom hears nothing: nothing was popped
  EXPECT_FALSE(nav().maybePop());
  EXPECT_EQ(popInvocations, std::vector<bool>{false});
  EXPECT_TRUE(t.exists(byText("guarded")));
}

TEST_F(NavigatorTest, TheMouseBackButtonAndAltLeftGoBackUnlessAGuardRefuses) {
  std::vector<std::pair<const char*, std::function<void()>>> backs = {
      {"mouse back button", [this] { t.backButton(); }},
      {"Alt+Left",
       [this] {
         // The event is built by hand because it has to carry the Alt modifier along with the key.
         t.view().dispatchKey(KeyEvent{.key = "ArrowLeft", .alt = true});
         t.pump();
       }},
  };
  for (auto& [what, back] : backs) {
    SCOPED_TRACE(what);
    nav().open("/detail", std::string("Oslo"));
    t.pumpAndSettle();
    back();
    t.pumpAndSettle();
    EXPECT_EQ(routeNames(t), std::vector<std::string>{"/"});

    // The list belongs to the fixture, so what an earlier pass recorded must go before this one is
    // checked.
    popInvocations.clear();
    nav().open("/guarded");
    t.pumpAndSettle();
    back();
    t.pumpAndSettle();
    EXPECT_EQ(routeNames(t).back(), "/guarded");
    EXPECT_EQ(popInvocations, std::vector<bool>{false});
    // A direct pop does not ask the guard, which is still refusing. It leaves only / in the stack,
    // as the next pass expects.
    nav().pop();
    t.pumpAndSettle();
  }
}

TEST_F(NavigatorTest, ARootBackListenerTakesTheBackBeforeTheRootNavigatorPops) {
  nav().open("/detail", std::string("Oslo"));
  t.pumpAndSettle();
  int heard = 0;
  bool panelOpen = true;
  {
    // The subscription keeps the listener registered until the end of this block; the back press
    // after the block checks that it is no longer called.
    Subscription listener = addRootBackListener([&] {
      ++heard;
      // The answer is saved before the panel is marked closed, so the first back is consumed with
      // true and the second is declined with false and goes on to the navigator.
      const bool handled = panelOpen;
      panelOpen = false;
      return handled;
    });
    t.backButton();
    t.pumpAndSettle();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(routeNames(t).back(), "/detail") << "consumed: nothing popped";
    t.backButton();  // the listener declines now
    t.pumpAndSettle();
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(routeNames(t), std::vector<std::string>{"/"});
  }
  nav().open("/detail", std::string("Oslo"));
  t.pumpAndSettle();
  t.backButton();  // the listener is gone
  t.pumpAndSettle();
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(routeNames(t), std::vector<std::string>{"/"});
}

TEST_F(NavigatorTest, EscapeGoesBackAPageAsTheBackButtonAndDoesNothingOnTheFirst) {
  nav().open("/detail", std::string("Oslo"));
  t.pumpAndSettle();
  ASSERT_EQ(routeNames(t), (std::vector<std::string>{"/", "/detail"}));
  t.sendKey("Escape");
  t.pumpAndSettle();
  EXPECT_EQ(routeNames(t), std::vector<std::string>{"/"});
  t.sendKey("Escape");
  t.pumpAndSettle();
  EXPECT_EQ(routeNames(t), std::vector<std::string>{"/"});
}

TEST_F(NavigatorTest, ASlideInPageDropsKeyboardFocusOutsideTvMode) {
  for (bool tv : {false, true}) {
    t.setTvMode(tv);
    FocusNode node("home-field");
    // The node is attached by hand to the navigator's context, as no widget owns it. It must be
    // detached again before it goes out of scope at the end of each pass.
    node.attach(&t.view(), &nav().context());
    node.requestFocus();
    nav().open("/form");
    t.pumpAndSettle();
    // The expected result is the mode itself: focus is lost with tv false and kept with tv true.
    EXPECT_EQ(node.hasFocus(), tv) << "tv " << tv;
    nav().pop();
    t.pumpAndSettle();
    node.detach(&nav().context());
  }
}

struct DialogCase {
  const char* name;
  bool dismissible;
  // Has to let the closing finish by itself, since the test looks for the dialog straight after
  // calling it.
  std::function<void(WidgetTester&)> act;
  // Also decides the answer: a dialog that stays is closed by the test with true, while one that
  // was dismissed must answer nothing.
  bool stillShown;
};

TEST_F(NavigatorTest, ADialogDismissedByItsBarrierOrEscapeAnswersNothing) {
  std::vector<DialogCase> cases = {
      {"barrier", true, [](WidgetTester& t) { tapBarrier(t); }, false},
      {"escape", true,
       [](WidgetTester& t) {
         t.sendKey("Escape");
         t.pumpAndSettle();
       },
       false},
      {"escape from its field", true,
       [](WidgetTester& t) {
         t.tap(Key("dialog-field"));
         // A failed ASSERT leaves only this lambda, not the whole test. Putting the focus in the
         // field first shows that Escape still reaches the dialog from there.
         ASSERT_TRUE(t.hasFocus(Key("dialog-field")));
         t.sendKey("Escape");
         t.pumpAndSettle();
       },
       false},
      {"barrier, not dismissible", false, [](WidgetTester& t) { tapBarrier(t); }, true},
      {"tap on the card", true,
       [](WidgetTester& t) {
         t.tap(byText("Sure?"));
         t.pumpAndSettle();
       },
       true},
  };
  for (auto& c : cases) {
    auto answer = showDialog<bool>(
        ctx(), {.builder =
                    [](BuildContext&) {
                      return AlertDialog(
                          {.title = "Sure?", .content = TextField({.key = Key("dialog-field")})});
                    },
                .barrierDismissible = c.dismissible});
    t.pumpAndSettle();
    ASSERT_TRUE(dialogShown(t)) << c.name;
    c.act(t);
    EXPECT_EQ(dialogShown(t), c.stillShown) << c.name;
    // All cases share one navigator, so a dialog that survived its gesture is closed here before
    // the next one opens.
    if (c.stillShown) nav().pop(true);
    t.pumpAndSettle();
    drainMicrotasks();
    ASSERT_TRUE(answer.done()) << c.name;
    EXPECT_EQ(answer.get(), c.stillShown ? std::optional<bool>(true) : std::nullopt) << c.name;
    EXPECT_FALSE(t.exists(Key("modal-barrier"))) << c.name;
  }
}

TEST_F(NavigatorTest, ABottomSheetAnswersItsValueAndADragDownDismissesIt) {
  auto pick =
      showModalBottomSheet<std::string>(ctx(), {.builder = [](BuildContext&) {
                                          return SizedBox({.height = 300, .child = Text("choose")});
                                        }});
  t.pumpAndSettle();
  ASSERT_TRUE(sheetShown(t));
  Rect sheet = t.rectOf(Key("modal-sheet"));
  // The y axis points down, so y plus height is the lower edge, which must rest on the bottom of
  // the screen.
  EXPECT_NEAR(sheet.y + sheet.height, t.view().media().size.height, 0.5);
  EXPECT_TRUE(t.exists(Key("sheet-drag-handle")));
  // A short drag springs back; a long one dismisses with nothing.
  t.drag(byText("choose"), {0, 60});
  t.pumpAndSettle();
  EXPECT_TRUE(sheetShown(t));
  // Compared with the place measured before the drag: the sheet must return all the way, not just
  // stay open.
  EXPECT_NEAR(t.rectOf(Key("modal-sheet")).y, sheet.y, 0.5);
  // The content is 300 px high, so this drag covers most of the sheet, where the 60 px before did
  // not go far enough.
  t.drag(byText("choose"), {0, 250});
  t.pumpAndSettle();
  EXPECT_FALSE(sheetShown(t));
  drainMicrotasks();
  EXPECT_EQ(pick.get(), std::nullopt);

  auto byBarrier = showModalBottomSheet<std::string>(
      ctx(), {.builder = [](BuildContext&) { return Text("choose"); }});
  t.pumpAndSettle();
  tapBarrier(t);
  EXPECT_FALSE(sheetShown(t));
  drainMicrotasks();
  EXPECT_EQ(byBarrier.get(), std::nullopt);

  auto again = showModalBottomSheet<std::string>(
      ctx(), {.builder = [](BuildContext&) { return Text("choose"); }});
  t.pumpAndSettle();
  nav().pop(std::string("Paris"));
  t.pumpAndSettle();
  drainMicrotasks();
  EXPECT_EQ(again.get(), "Paris");
}

TEST_F(NavigatorTest, APagePushedAboveAnOpenSheetLeavesItOpenBeneath) {
  (void)showModalBottomSheet(ctx(), {.builder = [](BuildContext&) { return Text("sheet"); }});
  t.pumpAndSettle();
  nav().open("/form");
  t.pumpAndSettle();
  // The sheet is a route like the pages, listed under its own name, and the new page goes on top
  // of it.
  EXPECT_EQ(routeNames(t), (std::vector<std::string>{"/", "bottom-sheet", "/form"}));
  EXPECT_EQ(t.paint().texts(), std::vector<std::string>{"form"});
  nav().pop();
  t.pumpAndSettle();
  EXPECT_TRUE(sheetShown(t));
  // The opaque form hid both texts. The sheet does not hide the page below it, so both are painted
  // again once the form is popped.
  EXPECT_EQ(t.paint().texts(), (std::vector<std::string>{"home", "sheet"}));
}

TEST_F(NavigatorTest, AScrollControlledSheetGrowsToItsCapAndRidesAboveTheKeyboard) {
  // The 200 px at the bottom stand for the open keyboard.
  t.setInsets({}, EdgeInsets::only(0, 0, 0, 200));
  (void)showModalBottomSheet(ctx(),
                             {.builder = [](BuildContext&) { return SizedBox({.height = 2000}); },
                              .style = {.scrollControlled = true, .maxHeightFraction = 0.5}});
  t.pumpAndSettle();
  Size screen = t.view().media().size;
  Rect r = t.rectOf(Key("modal-sheet"));
  // The content asks for 2000 px, so the cap decides the height. The keyboard's 200 px are added
  // to the cap, not taken out of it: on a screen 600 px tall the sheet would be 600 * 0.5 + 200 =
  // 500 px high, with its lower edge still at the bottom of the screen.
  EXPECT_NEAR(r.height, screen.height * 0.5 + 200, 0.5);
  EXPECT_NEAR(r.y + r.height, screen.height, 0.5);
}

}  // namespace
}  // namespace quelvo
