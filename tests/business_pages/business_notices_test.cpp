// The invitation strip, the administrator replies, and the source groups of the home list.
#include "pages/business/business_notices.h"

#include "business_pages_fixture.h"
#include "features/business/vpn_source_groups.h"
#include "pages/business/business_page.h"
#include "pages/home/view/home_view_seams.h"
#include "services/my_api/account_info_api.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Covers what the company features add around the home list: grouping services by source, the
// invitation strip and the administrator's replies. The grouping test calls plain functions on
// services built from JSON by this helper. The widget tests fill the fake backend, sign in and
// refresh through load, and then open a single widget. Whether the strip shows depends on the
// loaded invitations and on a static server switch, which the fixture turns on before each test
// and again afterwards.
ActiveServicePtr service(json record) {
  return std::make_shared<const ActiveService>(ActiveService::fromJson(record));
}

// Keeps the order of the groups, so the comparisons below check the order as well as the keys.
std::vector<std::string> keysOf(const VpnSourceGroups& groups) {
  std::vector<std::string> out;
  for (const auto& [key, services] : groups) out.push_back(key);
  return out;
}

TEST(VpnSourceGroupsTest, SourcesChoicesAndFilters) {
  const auto personal = service({{"id", "1"}});
  const auto shared = service({{"id", "2"}, {"vpn_tier", "shared"}});
  const auto own =
      service({{"id", "3"}, {"access", "corporate"}, {"corporate_organization_id", "7"}});
  // Has no organization in its record; the lookup below supplies "7" for id 4, which puts it in
  // the same group as service 3.
  const auto granted = service({{"id", "4"}, {"access", "corporate"}});
  const auto free = service({{"id", "free:1"}, {"vpn_tier", "free"}});
  const OrganizationLookup grants = [](const std::string& id) {
    return id == "4" ? std::optional<std::string>("7") : std::nullopt;
  };
  // Deliberately not in group order: service 3 comes before 2 here, yet "shared" comes before
  // "company:7" in the result.
  const ActiveServiceList all{personal, own, shared, granted, free};

  const auto groups = vpnSourceGroups(all, false, grants);
  EXPECT_EQ(keysOf(groups), (std::vector<std::string>{"personal", "shared", "company:7", "free"}));
  ASSERT_EQ(groups[2].second.size(), 2u) << "own and granted organization share one source";

  // Only personal services: one source, so any choice reads "all"; the free tariff adds "free".
  const ActiveServiceList mine{personal};
  // With one source there is nothing to choose between, so the stored choice "personal" falls back
  // to "all".
  EXPECT_EQ(effectiveVpnSource(mine, "personal", false, grants), "all");
  // The true adds a "free" group although no service belongs to it. That makes two sources, so
  // "free" becomes a valid choice with an empty list.
  const auto withFree = vpnSourceGroups(mine, true, grants);
  EXPECT_EQ(keysOf(withFree), (std::vector<std::string>{"personal", "free"}));
  EXPECT_TRUE(withFree[1].second.empty());
  EXPECT_EQ(effectiveVpnSource(mine, "free", true, grants), "free");
  EXPECT_TRUE(filterVpnSources(mine, "free", true, grants).empty());

  struct Row {
    const char* chosen;
    std::vector<std::string> ids;
  } rows[] = {
      {"company:7", {"3", "4"}},
      {"shared", {"2"}},
      {"company:9", {"1", "3", "2", "4", "free:1"}},  // gone: all, in the given order
      {"all", {"1", "3", "2", "4", "free:1"}},
  };
  // "company:9" matches no group and therefore acts like "all", giving five ids in input order;
  // "company:7" gives 3 and 4, one by its record and one by the lookup.
  for (const auto& row : rows) {
    std::vector<std::string> ids;
    for (const auto& s : filterVpnSources(all, row.chosen, false, grants)) ids.push_back(s->id);
    EXPECT_EQ(ids, row.ids) << row.chosen;
  }
}

class BusinessNoticesTest : public BusinessPagesTest {
 protected:
  BusinessNoticesTest() {
    BusinessInvitationStrip::serverEnabled().setValue(true);
    // Connects the hook through which the account API passes the server's banner switch on to the
    // strip.
    BusinessInvitationStrip::install();
  }
  ~BusinessNoticesTest() override {
    // The switch is static; a test that turned it off would otherwise hide the strip in later
    // tests.
    BusinessInvitationStrip::serverEnabled().setValue(true);
    AccountInfoApi::switchHooks().businessBannerEnabled = nullptr;
  }
  void load() {
    // The sign-in comes first, so that the refresh loads the lists for this account.
    signedInAs("acc-1");
    Task<void> loading = BusinessState::instance().refresh();
    await(loading);
  }
};

TEST_F(BusinessNoticesTest, TheStripNamesTheFirstInvitationAndFollowsTheServerSwitch) {
  // Two invitations are served, but the strip has room for one name and takes the first, i1.
  serveCompanies(json::array(),
                 json::array({{{"id", "i1"}, {"data", {{"company_name", "Blue Harbor"}}}},
                              {{"id", "i2"}, {"data", {{"company_name", "Acme"}}}}}));
  load();
  open("Strip", MakeBusinessInvitationStrip(false));
  ASSERT_TRUE(BusinessInvitationStrip::isShown());
  EXPECT_EQ(tester.textOf(byKey(Key("business-invitation-strip-text"))),
            "Invitation to Blue Harbor");

  // A value of an older account is ignored; the current one hides the strip.
  AccountInfoApi::switchHooks().businessBannerEnabled(false, MyAPI::accountRevision().value() - 1);
  EXPECT_TRUE(BusinessInvitationStrip::isShown());
  // The same false as before, now with the current revision, so this time it is obeyed.
  AccountInfoApi::switchHooks().businessBannerEnabled(false, MyAPI::accountRevision().value());
  settle();
  EXPECT_FALSE(BusinessInvitationStrip::isShown());
  EXPECT_FALSE(tester.exists(byKey(Key("business-invitation-strip"))));

  // Switching the value back on brings the strip back without another refresh, so it can be
  // tapped.
  BusinessInvitationStrip::serverEnabled().setValue(true);
  settle();
  tester.tap(byKey(Key("business-invitation-strip")));
  settle();
  EXPECT_EQ(topRoute(), kBusinessPageRoute);
}

TEST_F(BusinessNoticesTest, TenRepliesScrollInsideTheirBoxAndOpeningOneMarksItRead) {
  json replies = json::array();
  // Only reply 0 is unread, since i > 0 is false just for it; it is the one that the test opens.
  for (int i = 0; i < 10; ++i) {
    replies.push_back({{"id", "n" + std::to_string(i)},
                       {"data", {{"read", i > 0}, {"body", "Reply " + std::to_string(i)}}}});
  }
  backend->on("GET", "/business/v1/me/notifications", FakeResponse::json(200, listOf(replies)));
  // The server refuses to mark the reply as read; the dialog still has to close, and the request
  // must go out exactly once.
  backend->on("PATCH", "/business/v1/me/notifications/n0", FakeResponse::json(500, json::object()));
  load();
  open("Replies", Column({MakeBusinessReplyNotices()}));
  // Ten replies need more room than the limit, so the box has to stay within it and scroll.
  EXPECT_LE(tester.sizeOf(byKey(Key("business-replies"))).height, kBusinessRepliesMaxHeight);
  tester.tap(byKey(Key("business-reply-n0")));
  settle();
  ASSERT_TRUE(tester.exists(byKey(Key("business-reply-dialog"))));
  tester.tap(byKey(Key("business-reply-close")));
  // The request is sent when the dialog is closed, so the wait starts after the tap on the close
  // button.
  ASSERT_TRUE(until([&] { return sent("/business/v1/me/notifications/n0") == 1; }));
  settle();
  EXPECT_EQ(bodyOf(backend->requests("/business/v1/me/notifications/n0")[0]),
            json::object({{"read", true}}));
  EXPECT_FALSE(tester.exists(byKey(Key("business-reply-dialog"))));
}

TEST_F(BusinessNoticesTest, TheHomeSlotDrawsTheStripInHomesCompactState) {
  serveCompanies(json::array(),
                 json::array({{{"id", "i1"}, {"data", {{"company_name", "Blue Harbor"}}}}}));
  load();
  const Key strip("business-invitation-strip");
  double height[2] = {0, 0};
  for (const bool compact : {false, true}) {
    open(compact ? "Compact home" : "Home", Column({homeViewSeams().companyStrip(compact)}));
    ASSERT_TRUE(until([&] { return tester.exists(byKey(strip)); }));
    // The flag serves as the index: false fills height[0] with the normal strip and true fills
    // height[1] with the compact one.
    height[compact] = tester.sizeOf(byKey(strip)).height;
    // Removes the page before the next round, so that only one strip exists when the key is looked
    // up.
    navigator().pop();
    settle();
  }
  EXPECT_LT(height[1], height[0]) << "the compact home draws the compact strip";
}

}  // namespace
}  // namespace quelvo::testing
