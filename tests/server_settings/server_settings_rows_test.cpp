// The row and operation rules of the server settings page, and how the page folds results.
#include "pages/settings/server_settings_rows.h"

#include <gtest/gtest.h>

#include "server_settings_fixture.h"

namespace quelvo::testing {
namespace {

using R = ServerSettingsRow;
using Op = ServerSettingsOperation;

// Whole lists are compared, so the order of the rows and the absence of others count as much as
// their presence.
TEST(ServerSettingsRows, EachKindOfServiceGetsExactlyItsRows) {
  struct Case {
    const char* name;
    ActiveServicePtr service;
    std::vector<R> rows;
    std::vector<Op> operations;
  };
  // A missing id takes away what depends on it: compared with "own", "empty id" has no location
  // split, entry city picker, IP family or protocol ports row and no deleteVpn operation.
  const std::vector<Case> cases = {
      {"own",
       serverService("7"),
       {R::placeLine, R::serviceId, R::ipv4, R::ipv6, R::status, R::locationSplit,
        R::entryCityPicker, R::ipFamily, R::protocolPorts, R::shareRow, R::protocolFiles,
        R::operations},
       {Op::restart, Op::quickRedeploy, Op::reinstall, Op::deleteVpn}},
      {"shared",
       serverService("8", [](auto& f) { f.vpnTier = "shared"; }),
       {R::placeLine, R::sharedBadge, R::serviceId, R::ipv4, R::ipv6, R::status, R::locationSplit,
        R::entryCityPicker, R::ipFamily, R::protocolPorts, R::sharedUpgrade, R::operations},
       {Op::deleteVpn}},
      {"pure guest",
       serverService("9", [](auto& f) { f.access = "guest"; }),
       {R::placeLine, R::serviceId, R::ipv4, R::ipv6, R::status, R::guestBanner,
        R::sharedSplitNotice, R::protocolFiles, R::deleteVpnBottom},
       {}},
      {"guest of a shared tier",
       serverService("9",
                     [](auto& f) {
                       // Compared with the pure guest above, the shared tier adds the badge and
                       // drops the protocol files.
                       f.access = "guest";
                       f.vpnTier = "shared";
                     }),
       {R::placeLine, R::sharedBadge, R::serviceId, R::ipv4, R::ipv6, R::status, R::guestBanner,
        R::sharedSplitNotice, R::deleteVpnBottom},
       {}},
      {"company",
       serverService("10",
                     [](auto& f) {
                       // The company's policy row stands where a guest has the banner and the
                       // split notice; the protocol files and the delete row at the bottom stay.
                       f.access = "corporate";
                       f.corporateOrganizationId = "org-1";
                     }),
       {R::placeLine, R::serviceId, R::ipv4, R::ipv6, R::status, R::corporatePolicy,
        R::protocolFiles, R::deleteVpnBottom},
       {}},
      {"external",
       serverService("11",
                     [](auto& f) {
                       // There is no ipv4 and no serviceId row here, and no operations; deleting
                       // has its own row for an external service.
                       f.access = "external";
                       f.billingMode = "external_justhost";
                     }),
       {R::placeLine, R::externalBadge, R::ipv6, R::status, R::deleteExternal},
       {}},
      {"empty id",
       serverService(""),
       {R::placeLine, R::serviceId, R::ipv4, R::ipv6, R::status, R::shareRow, R::protocolFiles,
        R::operations},
       {Op::restart, Op::quickRedeploy, Op::reinstall}},
      {"guest without an id",
       serverService("", [](auto& f) { f.access = "guest"; }),
       {R::placeLine, R::serviceId, R::ipv4, R::ipv6, R::status, R::guestBanner, R::protocolFiles},
       {}},
  };
  for (const auto& c : cases) {
    // Empty facts, so the service alone decides. The ipv6 row is shown as long as nothing has been
    // reported about IPv6.
    const ServerSettingsLayout layout = serverSettingsLayout(*c.service, {});
    EXPECT_EQ(layout.rows, c.rows) << c.name;
    EXPECT_EQ(layout.operations, c.operations) << c.name;
  }
}

TEST(ServerSettingsRows, PageStateAddsItsRowsAndTheIpv6LineFollowsTheIpFamilyReport) {
  const auto own = serverService("7");
  ServerSettingsFacts facts;
  // An explicit false hides the ipv6 row, unlike the unset value in the test above.
  facts.ipv6Enabled = false;
  facts.operationError = true;
  facts.canChangeLocation = true;
  facts.canChangeIp = true;
  facts.changeIpCooldown = true;
  const auto layout = serverSettingsLayout(*own, facts);
  EXPECT_EQ(std::count(layout.rows.begin(), layout.rows.end(), R::ipv6), 0);
  EXPECT_EQ(std::count(layout.rows.begin(), layout.rows.end(), R::operationError), 1);
  // The operations that depend on the page's facts come first, in this order; the four that an own
  // service has anyway follow unchanged.
  EXPECT_EQ(layout.operations,
            (std::vector<Op>{Op::changeLocation, Op::changeIp, Op::changeIpCooldown, Op::restart,
                             Op::quickRedeploy, Op::reinstall, Op::deleteVpn}));
  // Everything else stays as it was, so the row's return can only come from this flag.
  facts.ipv6Enabled = true;
  const auto shown = serverSettingsLayout(*own, facts);
  EXPECT_EQ(std::count(shown.rows.begin(), shown.rows.end(), R::ipv6), 1);
}

TEST(ServerSettingsRows, MergingKeepsTheStrongestResult) {
  using V = ServiceSettingsResult;
  // Monostate stands for "nothing changed" and is the weakest result.
  const V none = std::monostate{};
  const V ipFamily = std::string("ip_family_changed");
  const V location = std::string("location_changed");
  struct Case {
    V current, incoming, expected;
  };
  // The strength runs from true through location_changed and ip_family_changed down to nothing,
  // whichever side the stronger value is on. False and an unknown string count as nothing: merged
  // with none, both give none.
  const std::vector<Case> cases = {
      {none, ipFamily, ipFamily},         {location, true, true},         {true, location, true},
      {std::string("other"), none, none}, {location, ipFamily, location}, {false, none, none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mergeServiceSettingsResult(c.current, c.incoming), c.expected);
}

}  // namespace
}  // namespace quelvo::testing
