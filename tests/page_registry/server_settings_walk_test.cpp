// The server settings page's entries that open a page by route: each shows only with its page,
// for an owned service and a guest's, and opens that page.
#include <gtest/gtest.h>

#include "pages/settings/server_settings_panels.h"
#include "pages/settings/sharing_page.h"
#include "server_settings/server_settings_fixture.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"

namespace quelvo::testing {
namespace {

// Runs through a table of entries, opening the server settings twice for each: once with the
// entry's page removed, when it must be absent, and once with stub pages registered, when a tap
// must lead to its route. `guest` selects the service that the entry belongs to.
struct ServerSettingsWalkEntry {
  const char* key;
  const char* route;
  bool guest;
};
const ServerSettingsWalkEntry kEntries[] = {
    {"open-share-vpn", kShareVpnPageRoute, false},
    {"guest-open-sharing", kSharingPageRoute, true},
};

ActiveServicePtr entryService(bool guest) {
  if (!guest) return serverService("7");
  return serverService("9", [](auto& f) {
    f.access = "guest";
    f.sharedBy = "Anna";
    f.shareId = 41;
  });
}

class ServerSettingsWalkTest : public ServerSettingsTest {
 protected:
  // Returns to the first route before opening, so the settings are opened anew against the current
  // registry and not stacked on the earlier ones.
  void open(bool guest) {
    navigatorOf(*home)->popUntilFirst();
    settle();
    openPage(entryService(guest));
  }
};

TEST_F(ServerSettingsWalkTest, EachEntryShowsOnlyWithItsPageAndOpensIt) {
  for (const auto& e : kEntries) {
    SCOPED_TRACE(e.key);
    pages().remove(e.route);
    open(e.guest);
    EXPECT_FALSE(shows(e.key));
    // Both pages are added in each round because their argument types differ and the table holds
    // just the route.
    pages().add<ShareVpnPageArgs>(kShareVpnPageRoute,
                                  [](const ShareVpnPageArgs&) { return Widget(SizedBox(10, 10)); });
    pages().add<SharingPageArgs>(kSharingPageRoute,
                                 [](const SharingPageArgs&) { return Widget(SizedBox(10, 10)); });
    open(e.guest);
    ASSERT_TRUE(shows(e.key));
    tester.tap(Key(e.key));
    settle();
    EXPECT_EQ(topRoute(), e.route);
    // Restores the modules' pages, so the next entry starts without these stubs.
    PageRegistry::resetForTest();
  }
}

}  // namespace
}  // namespace quelvo::testing
