// Signed out, "Add server" opens the sign-in page through the registry; the add-server page follows
// only when the user came back signed in. The shared tab opens the purchase with the free
// tariff's upsell terms.
#include <any>

#include "home_harness.h"
#include "pages/home/add_server_flow.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

// Home's add-server flow runs with its destinations replaced: the sign-in route shows a tiny page
// that records its context, the add-server page becomes a counter, and the shared purchase just
// keeps the entry it was given. A test starts the flow as a task, waits until one of these globals
// shows that the destination was reached, closes the sign-in page if there is one, and waits for
// the task to finish before it counts. The globals outlive a single test, so the fixtures reset
// them.
BuildContext* gSignInPage = nullptr;
int gAddServerPages = 0;

// Finishes at once, so the flow that awaits it runs on to its end.
Task<void> countAddServerPage(BuildContext*, ChangeLocationArgs) {
  ++gAddServerPages;
  co_return;
}

class AddServerSignInTest : public HomeHarness {
 protected:
  // The route and the seam are replaced before home is pumped and the account is signed out. Home
  // sits at "/" of a root navigator, so a sign-in page pushed on top can be popped with a result.
  AddServerSignInTest() {
    gSignInPage = nullptr;
    gAddServerPages = 0;
    pages().add(kLoginPageRoute, [] {
      return Widget(Builder([](BuildContext& c) {
        // The address is good only while this page is mounted; the tests use it to find the
        // navigator and close the page.
        gSignInPage = &c;
        return Widget(SizedBox(1, 1));
      }));
    });
    addServerSeams().openAddServerPage.replace(countAddServerPage);
    MyAPI::_setAccessToken(std::nullopt);
    MyAPI::_raiseAccountRevision();
    tester.pumpWidget(Navigator(
        {.routes = {{"/", [this](BuildContext&, const RouteSettings&) { return page(); }}},
         .root = true}));
    settle();
  }
};

TEST_F(AddServerSignInTest, TheAddPageOpensOnlyAfterASignIn) {
  struct Case {
    const char* name;
    bool signsIn;
    int addPages;
  };
  for (const Case& c : {Case{"signed in on the page", true, 1}, Case{"backed out", false, 0}}) {
    SCOPED_TRACE(c.name);
    // Without this reset the pointer from the previous round would satisfy the wait below before a
    // new page had opened.
    gSignInPage = nullptr;
    gAddServerPages = 0;
    MyAPI::_setAccessToken(std::nullopt);
    const Task<void> adding = state()._addNewServer();
    ASSERT_TRUE(until([] { return gSignInPage != nullptr; })) << "no sign-in page opened";
    // The token is set before the pop, because the pop lets the waiting flow go on and it must
    // already find the user signed in.
    if (c.signsIn) MyAPI::_setAccessToken(token("acc-1", "s1"));
    navigatorOf(*gSignInPage)->pop(std::any(c.signsIn));
    ASSERT_TRUE(until([&] { return adding.done(); }));
    EXPECT_EQ(gAddServerPages, c.addPages);
  }
}

// A second press while the sign-in page is open (a double click) opens no second page.
TEST_F(AddServerSignInTest, ASecondPressWhileTheSignInPageIsOpenOpensNoOther) {
  int opened = 0;
  // Registers the route again with a builder that takes LoginPageArgs.
  pages().add<LoginPageArgs>(kLoginPageRoute, [](const LoginPageArgs&) {
    return Widget(Builder([](BuildContext& c) {
      gSignInPage = &c;
      return Widget(SizedBox(1, 1));
    }));
  });
  const Task<void> first = state()._openAuthPage();
  ASSERT_TRUE(until([] { return gSignInPage != nullptr; }));
  const Task<void> second = state()._openAuthPage();
  // The second task ends while the first still waits on the open page, so it neither queues behind
  // it nor opens its own.
  ASSERT_TRUE(until([&] { return second.done(); }));
  for (const auto& r : navigatorOf(*gSignInPage)->routes())
    if (r->name() == kLoginPageRoute) ++opened;
  EXPECT_EQ(opened, 1);
  navigatorOf(*gSignInPage)->pop(std::any(false));
  ASSERT_TRUE(until([&] { return first.done(); }));
  // Once it is closed, the next press opens it again.
  gSignInPage = nullptr;
  const Task<void> third = state()._openAuthPage();
  EXPECT_TRUE(until([] { return gSignInPage != nullptr; }));
  navigatorOf(*gSignInPage)->pop(std::any(false));
  EXPECT_TRUE(until([&] { return third.done(); }));
}

// Empty until the purchase is opened, which is what the test waits for.
std::optional<PurchaseEntry> gSharedEntry;

Task<void> keepSharedEntry(BuildContext*, Alive, PurchaseEntry entry) {
  gSharedEntry = std::move(entry);
  co_return;
}

class AddServerSharedTabTest : public HomeHarness {
 protected:
  AddServerSharedTabTest() {
    gSharedEntry.reset();
    addServerSeams().openSharedPurchase.replace(keepSharedEntry);
    mount();
  }
};

// A policy term of 3 months is passed on as 3, and a missing one becomes 12. With an exit of DE
// and Berlin freeRoute is false; with both parts empty it is true.
TEST_F(AddServerSharedTabTest, TheSharedTabCarriesTheUpsellTerms) {
  struct Case {
    const char* name;
    std::optional<int64_t> termMonths;
    std::optional<std::string> promo;
    std::string exitCountry, exitCity;
    int term;
    bool freeRoute;
  };
  for (const Case& c : {
           Case{"policy term, promo and exit", 3, "SPRING", "DE", "Berlin", 3, false},
           Case{"no policy term, no exit", std::nullopt, std::nullopt, "", "", 12, true},
       }) {
    SCOPED_TRACE(c.name);
    auto caps = std::make_shared<FreeVpnCapabilities>();
    caps->uiPolicy.upsellDefaultTermMonths = c.termMonths;
    caps->uiPolicy.upsellPromoCode = c.promo;
    auto upsell = std::make_shared<FreeUpsell>();
    upsell->exitCountry = c.exitCountry;
    upsell->exitCity = c.exitCity;
    caps->upsell = upsell;
    // The capabilities must be in the model before the flow starts, since the entry is built from
    // them.
    state().model().trial._freeCapabilities = caps;
    gSharedEntry.reset();
    const Task<void> adding = state()._addNewServer(true);
    ASSERT_TRUE(until([] { return gSharedEntry.has_value(); }));
    EXPECT_EQ(gSharedEntry->tab, PurchaseTab::shared);
    EXPECT_EQ(gSharedEntry->term, c.term);
    EXPECT_EQ(gSharedEntry->promo, c.promo);
    EXPECT_TRUE(gSharedEntry->resumeUnpaid);
    EXPECT_FALSE(gSharedEntry->trial);
    EXPECT_FALSE(gSharedEntry->renew);
    // An absent exit and an empty one count as equal here.
    EXPECT_EQ(gSharedEntry->exitCountry.value_or(""), c.exitCountry);
    EXPECT_EQ(gSharedEntry->exitCity.value_or(""), c.exitCity);
    EXPECT_EQ(gSharedEntry->freeRoute, c.freeRoute);
    // Compares pointers: the entry must carry the same upsell object, not an equal copy.
    EXPECT_EQ(gSharedEntry->upsell, upsell);
    ASSERT_TRUE(until([&] { return adding.done(); }));
  }
}

}  // namespace
}  // namespace quelvo::testing
