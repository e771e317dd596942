// Signed out, "Add server" opens the sign-in page through the registry; the add-server page follows
// only when the user came back signed in.
#include <any>

#include "home_harness.h"
#include "pages/home/add_server_flow.h"
#include "pages/login_page.h"
#include "utils/page_registry.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

BuildContext* gSignInPage = nullptr;
int gAddServerPages = 0;

Task<void> countAddServerPage(BuildContext*, ChangeLocationArgs) {
  ++gAddServerPages;
  co_return;
}

class AddServerSignInTest : public HomeHarness {
 protected:
  AddServerSignInTest() {
    gSignInPage = nullptr;
    gAddServerPages = 0;
    pages().add(kLoginPageRoute, [] {
      return Widget(Builder([](BuildContext& c) {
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
    gSignInPage = nullptr;
    gAddServerPages = 0;
    MyAPI::_setAccessToken(std::nullopt);
    const Task<void> adding = state()._addNewServer();
    ASSERT_TRUE(until([] { return gSignInPage != nullptr; })) << "no sign-in page opened";
    if (c.signsIn) MyAPI::_setAccessToken(token("acc-1", "s1"));
    navigatorOf(*gSignInPage)->pop(std::any(c.signsIn));
    ASSERT_TRUE(until([&] { return adding.done(); }));
    EXPECT_EQ(gAddServerPages, c.addPages);
  }
}

}  // namespace
}  // namespace quelvo::testing
