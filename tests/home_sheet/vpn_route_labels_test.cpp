// The paid-until rules in the billing wall clock and the texts of one service row.
#include "widgets/home/sheet/vpn_route_labels.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "localization/translations.h"
#include "sheet_fixtures.h"
#include "utils/service_dates.h"

namespace quelvo {
namespace {
using sheet_test::at;
using sheet_test::service;

// Tests the dates of a service in three layers, each resting on the one before. billingWall turns
// a text into wall time, vpnExpiry compares that with a given now to decide between paid, grace
// and expired, and VpnRouteLabels turns the result into a date line, tags and search text. The
// current time is always passed in, so no result depends on the day the tests run. Services come
// from the fixture, whose default renewal date applies unless a case changes it.
std::vector<std::string> kinds(const VpnRouteLabels& l) {
  std::vector<std::string> out;
  for (auto& t : l.tags) out.push_back(t.kind);
  return out;
}

TEST(BillingWall, ZonedValuesMoveToUtcPlusThreeAndOthersKeepTheirDigits) {
  struct Case {
    std::string text;
    std::optional<std::string> wall;  // as UTC digits
    bool zoned = false;
  };
  // A zone moves the value, its absence does not. Midnight at +05 is 19:00 UTC on the day before,
  // and three hours more give 22:00 on December 31; midnight at -0100 is 01:00 UTC and becomes
  // 04:00. Blank or unreadable text gives no value.
  const std::vector<Case> cases = {
      {"2030-01-01 00:00:00", "2030-01-01T00:00:00Z", false},
      {" 2030-01-01T00:00:00 ", "2030-01-01T00:00:00Z", false},
      {"2030-01-01", "2030-01-01T00:00:00Z", false},
      {"2030-01-01T00:00:00Z", "2030-01-01T03:00:00Z", true},
      {"2030-01-01 00:00:00+03:00", "2030-01-01T00:00:00Z", true},
      {"2030-01-01T00:00:00-0100", "2030-01-01T04:00:00Z", true},
      {"2030-01-01T00:00:00+03", "2030-01-01T00:00:00Z", true},
      {"2030-01-01T00:00:00+05", "2029-12-31T22:00:00Z", true},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"soon", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    const auto w = billingWall(c.text);
    // This has to be an ASSERT, since the lines below read both optionals.
    ASSERT_EQ(w.has_value(), c.wall.has_value());
    if (!w) continue;
    EXPECT_EQ(w->wall, at(*c.wall));
    EXPECT_EQ(w->zoned, c.zoned);
  }
}

TEST(VpnExpiry, PaidPeriodsEndAsTheirBillingSays) {
  // The now field is a UTC instant, while endDate is a calendar day on the billing wall.
  struct Case {
    std::string name, paidUntil, billingMode, accessUntil;
    bool autoRenew = false;
    std::string now;
    bool expired = false, inGrace = false;
    std::string endDate;
  };
  // The wall runs three hours ahead of UTC, so January 1 ends at 21:00Z: one second earlier is
  // still paid, and the boundary itself is already expired. The 72 hours work the same way, from
  // January 1 00:00Z to January 4 00:00Z. Access until February 1 00:00+03:00 means January 31
  // 21:00Z; that midnight is exclusive, so the last day shown is January 31.
  const std::vector<Case> cases = {
      // Manual billing is paid through the end of the wall day, zoned or not.
      {"manual unzoned, last second", "2030-01-01 00:00:00", "", "", false, "2030-01-01T20:59:59Z",
       false, false, "2030-01-01"},
      {"manual unzoned, wall midnight", "2030-01-01 00:00:00", "manual", "", false,
       "2030-01-01T21:00:00Z", true, false, "2030-01-01"},
      {"manual utc, last second", "2030-01-01T00:00:00Z", " Manual ", "", false,
       "2030-01-01T20:59:59Z", false, false, "2030-01-01"},
      {"manual utc, wall midnight", "2030-01-01T00:00:00Z", "manual", "", false,
       "2030-01-01T21:00:00Z", true, false, "2030-01-01"},
      {"manual, late wall time stays paid until it passes", "2030-01-01T23:30:00", "manual", "",
       false, "2030-01-01T23:00:00Z", false, false, "2030-01-01"},
      // Recurring billing: 72 hours after the end instant.
      {"recurring, 72 h less a second", "2030-01-01T00:00:00Z", "recurring", "", true,
       "2030-01-03T23:59:59Z", false, false, "2030-01-01"},
      {"recurring, 72 h", "2030-01-01T00:00:00Z", "recurring", "", true, "2030-01-04T00:00:00Z",
       true, false, "2030-01-01"},
      // An access end after the paid period gives grace up to it.
      {"manual with access", "2030-01-01T00:00:00Z", "manual", "2030-02-01 00:00+03:00", false,
       "2030-01-15T12:00:00Z", false, true, "2030-01-31"},
      {"manual with access, still paid", "2030-01-01T00:00:00Z", "manual", "2030-02-01 00:00+03:00",
       false, "2030-01-01T20:00:00Z", false, false, "2030-01-01"},
      {"recurring with access: no 72 h", "2030-01-01T00:00:00Z", "recurring",
       "2030-02-01 00:00+03:00", true, "2030-01-01T00:00:00Z", false, true, "2030-01-31"},
      {"access over", "2030-01-01T00:00:00Z", "manual", "2030-02-01 00:00+03:00", false,
       "2030-01-31T21:00:00Z", true, false, "2030-01-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Access is left empty in the cases without grace. Where it is set, the end date switches to
    // the access end only during grace; before and after it, the paid day is given.
    auto s = service("s", [&](ActiveServiceFields& f) {
      f.paidUntil = c.paidUntil;
      f.billingMode = c.billingMode;
      f.accessUntil = c.accessUntil;
      f.autoRenew = c.autoRenew;
    });
    const auto e = vpnExpiry(*s, at(c.now));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->expired, c.expired);
    EXPECT_EQ(e->inGrace, c.inGrace);
    // The end date is rebuilt as a WallTime from its epoch offset, so that it can be compared with
    // midnight of the expected day.
    EXPECT_EQ(WallTime(e->endDate.time_since_epoch()), at(c.endDate + "T00:00:00Z"));
    // Auto-renewal counts only with a billing mode that is neither empty nor manual.
    EXPECT_EQ(e->autoRenew, c.autoRenew && c.billingMode != "manual" && !c.billingMode.empty());
  }
}

TEST(VpnExpiry, FallsBackToTheRenewalDateAndCountsWallDays) {
  auto s = service("s", [](ActiveServiceFields& f) {
    // Two spaces count as no paid date, so the renewal date steps in.
    f.paidUntil = "  ";
    f.dateRenews = "2030-01-03T00:00:00";
  });
  EXPECT_EQ(vpnPaidUntilRaw(*s), "2030-01-03T00:00:00");
  // 21:30 UTC is already the next wall day.
  EXPECT_EQ(vpnExpiry(*s, at("2029-12-31T21:30:00Z"))->daysLeft, 2);
  EXPECT_EQ(vpnExpiry(*s, at("2029-12-31T20:30:00Z"))->daysLeft, 3);
  // Both dates must be cleared, because the fixture fills in a renewal date that would otherwise
  // be used.
  auto none = service("n", [](ActiveServiceFields& f) {
    f.paidUntil = "";
    f.dateRenews = "";
  });
  EXPECT_FALSE(vpnExpiry(*none, at("2030-01-01T00:00:00Z")));
}

TEST(VpnRouteLabels, DateLinesAndTagsFollowTheKindOfService) {
  const std::string loc = "en";
  const WallTime now = at("2030-01-15T12:00:00Z");
  // Access ends at wall midnight on February 1, so the date shown to the user is January 31.
  const std::string graceDate = formatServiceDate(at("2030-01-31T00:00:00Z"), loc, "UTC");
  struct Case {
    std::string name;
    std::function<void(ActiveServiceFields&)> fill;
    std::optional<std::string> until;
    std::vector<std::string> tags;
    std::optional<std::string> expiringText = std::nullopt;
  };
  // Returns a filler that keeps copies of its strings, since it runs long after the arguments are
  // gone. Other cases call it first and then override single fields.
  auto paid = [](std::string until, std::string mode = "manual") {
    return [until, mode](ActiveServiceFields& f) {
      f.paidUntil = until;
      f.billingMode = mode;
    };
  };
  const std::string in2Days = "2030-01-17T12:00:00";
  // Two days left or fewer earn the expiring tag here and four do not, with separate wording for
  // the last day. The year 2100 is shown as forever instead of a date.
  const std::vector<Case> cases = {
      {"manual, two days left",
       paid(in2Days),
       tr("vpn_sheet_until", {{"date", paidUntilLabel(in2Days, loc)}}),
       {"expiring"},
       trPlural("vpn_sheet_expires_in", 2)},
      {"manual, ends today",
       paid("2030-01-15T20:00:00"),
       tr("vpn_sheet_until", {{"date", paidUntilLabel("2030-01-15T20:00:00", loc)}}),
       {"expiring"},
       tr("vpn_sheet_expires_today")},
      {"auto-renewing, two days left",
       [&](ActiveServiceFields& f) {
         // A service that renews by itself gets no warning, though the same date under manual
         // billing does.
         paid(in2Days, "recurring")(f);
         f.autoRenew = true;
       },
       tr("vpn_sheet_until", {{"date", paidUntilLabel(in2Days, loc)}}),
       {}},
      {"free, two days left",
       [&](ActiveServiceFields& f) {
         // A free service keeps its date line but is not tagged as expiring.
         paid(in2Days)(f);
         f.vpnTier = "free";
         f.serviceTier = ConsumerVpnTier::free;
       },
       tr("vpn_sheet_until", {{"date", paidUntilLabel(in2Days, loc)}}),
       {}},
      {"four days left",
       paid("2030-01-19T12:00:00"),
       tr("vpn_sheet_until", {{"date", paidUntilLabel("2030-01-19T12:00:00", loc)}}),
       {}},
      {"expired",
       paid("2030-01-10T12:00:00"),
       tr("vpn_sheet_expired_on", {{"date", paidUntilLabel("2030-01-10T12:00:00", loc)}}),
       {"expired"}},
      {"forever", paid("2100-01-01T00:00:00"), tr("service_forever"), {}},
      {"grace, manual",
       [&](ActiveServiceFields& f) {
         // The paid period ended on January 1, so the service lives on its access end. From
         // January 15 to January 31 are 16 days, and the warning appears although that is far more
         // than the two days above: grace warns whatever the distance.
         paid("2030-01-01T00:00:00Z")(f);
         f.accessUntil = "2030-02-01 00:00+03:00";
       },
       tr("vpn_sheet_until", {{"date", graceDate}}),
       {"expiring"},
       trPlural("vpn_sheet_expires_in", 16)},
      {"grace, auto-renewing",
       [&](ActiveServiceFields& f) {
         paid("2030-01-01T00:00:00Z", "recurring")(f);
         f.autoRenew = true;
         f.accessUntil = "2030-02-01 00:00+03:00";
       },
       tr("vpn_sheet_until", {{"date", graceDate}}),
       {}},
      {"grace, auto-renewing with a billing issue",
       [&](ActiveServiceFields& f) {
         // A billing issue brings the warning back despite auto-renewal, and expiring comes before
         // payment.
         paid("2030-01-01T00:00:00Z", "recurring")(f);
         f.autoRenew = true;
         f.billingIssue = "card_declined";
         f.accessUntil = "2030-02-01 00:00+03:00";
       },
       tr("vpn_sheet_until", {{"date", graceDate}}),
       {"expiring", "payment"}},
      {"payment, trial and split on an own service",
       [&](ActiveServiceFields& f) {
         // The end is months away, so no expiring tag comes first; the others keep the order
         // payment, trial, split.
         paid("2030-06-01T00:00:00")(f);
         f.billingIssue = "past_due";
         f.trialUntil = "2030-01-20T00:00:00Z";
         f.splitTunneling = true;
       },
       tr("vpn_sheet_until", {{"date", paidUntilLabel("2030-06-01T00:00:00", loc)}}),
       {"payment", "trial", "split"}},
      {"a trial that ended",
       [&](ActiveServiceFields& f) {
         // A trial date before now leaves no tag.
         paid("2030-06-01T00:00:00")(f);
         f.trialUntil = "2030-01-10T00:00:00Z";
       },
       tr("vpn_sheet_until", {{"date", paidUntilLabel("2030-06-01T00:00:00", loc)}}),
       {}},
      {"guest with a billing issue and a trial",
       [&](ActiveServiceFields& f) {
         // A guest sees the renewal date without the "until" wording, and neither the payment nor
         // the trial tag. The split tag comes from the pair flag, as splitTunneling is not set
         // here.
         paid(in2Days)(f);
         f.access = "guest";
         f.sharedBy = "Anna";
         f.dateRenews = "2030-03-01T00:00:00";
         f.billingIssue = "past_due";
         f.trialUntil = "2030-01-20T00:00:00Z";
         f.isRuAutoPairEntry = true;
       },
       paidUntilLabel("2030-03-01T00:00:00", loc),
       {"split"}},
      {"company service",
       [&](ActiveServiceFields& f) {
         // The paid date has passed, yet nothing is marked expired: a company service shows its
         // renewal date only.
         paid("2030-01-10T00:00:00")(f);
         f.corporateOrganizationId = "org-1";
         f.dateRenews = "2031-01-01T00:00:00";
       },
       paidUntilLabel("2031-01-01T00:00:00", loc),
       {}},
      {"external server",
       [&](ActiveServiceFields& f) {
         // An external server shows a fixed text and ignores the paid date, even one in the past.
         paid("2030-01-10T00:00:00")(f);
         f.access = "external";
       },
       tr("external_server_billing"),
       {}},
      {"no dates at all",
       [&](ActiveServiceFields& f) {
         // With both dates empty there is no line at all, as opposed to an empty one.
         f.paidUntil = "";
         f.dateRenews = "";
       },
       std::nullopt,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VpnRouteLabels l({service("s", c.fill), std::nullopt}, now, "en", loc);
    EXPECT_EQ(l.until, c.until);
    EXPECT_EQ(kinds(l), c.tags);
    if (c.expiringText) {
      // Guards the index below, since reading the first element of an empty vector is undefined.
      // The expiring tag is expected in first place.
      ASSERT_FALSE(l.tags.empty());
      EXPECT_EQ(l.tags[0].text, *c.expiringText);
    }
  }
}

TEST(VpnRouteLabels, AddressMetaAndSearchTexts) {
  const WallTime now = at("2030-01-15T12:00:00Z");
  // The spaces around the address must be gone from both the address and the meta line.
  auto own = service("own", [](ActiveServiceFields& f) {
    f.paidUntil = "2030-06-01T00:00:00";
    f.label = "Work";
    f.ipv4 = " 10.0.0.7 ";
  });
  const VpnRouteLabels l({own, std::nullopt}, now, "en", "en");
  EXPECT_EQ(l.exit.title(), "Norway \u00B7 Oslo");
  // The fixture's flag is NO in upper case, while the label gives the code in lower case.
  EXPECT_EQ(l.exit.countryCode, "no");
  EXPECT_EQ(l.exitIp, "10.0.0.7");
  EXPECT_EQ(l.meta(),
            (std::vector<std::string>{trArgs("vpn_sheet_ip", {"10.0.0.7"}), *l.until, "Work"}));
  // With both arguments false, the address and the own label drop out and the date line remains.
  EXPECT_EQ(l.meta(false, false), (std::vector<std::string>{*l.until}));
  // The search text is in lower case and holds country, city and label, but not the address.
  EXPECT_EQ(l.haystack(), "norway oslo work");

  auto free = service("free:1", [](ActiveServiceFields& f) {
    f.vpnTier = "free";
    f.ipv4 = "10.0.0.8";
    f.label = "   ";
  });
  const VpnRouteLabels fl({free, std::nullopt}, now, "en", "en");
  // The address is hidden for a free service although the record has one.
  EXPECT_FALSE(fl.exitIp);
  EXPECT_FALSE(fl.ipText());
  EXPECT_EQ(fl.tierBadge->text, "FREE");
  // A label of spaces adds nothing, not even a trailing blank.
  EXPECT_EQ(fl.haystack(), "norway oslo");
}

}  // namespace
}  // namespace quelvo
