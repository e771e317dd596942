// The selected service's heading and the group headers' texts.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "sheet_fixtures.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/home/sheet/selected_location_heading.h"
#include "widgets/home/sheet/vpn_group_header.h"

namespace quelvo {
namespace {
using sheet_test::service;

// Covers two ways of producing sheet texts. The heading is mounted twice in one tester under the
// same key, so the second call updates a live widget and must drop the flag that the first one
// showed. The group headers need no widget at all: vpnGroupHeaderTexts is called on groups built
// from the fixture's services, and its title and detail are compared.
TEST(SelectedLocationHeading, ShowsAFlagOnlyForACodeAndFallsBackForABlankCountry) {
  WidgetTester t;
  int taps = 0;
  auto show = [&](ServiceLocationLabel label, bool expanded) {
    t.pumpWidget(Center(SelectedLocationHeading({.key = Key("h"),
                                                 .label = std::move(label),
                                                 .fallbackTitle = "Your VPN",
                                                 .onTap = [&] { ++taps; },
                                                 .expanded = expanded})));
  };
  show({.name = "Norway", .city = "Oslo", .countryCode = "no", .label = "Work"}, false);
  EXPECT_TRUE(t.exists(byTypeName("ServicePlaceFlag")));
  EXPECT_TRUE(t.exists(byText("Oslo \u00B7 Work")));
  EXPECT_TRUE(t.exists(byText("Norway")));
  // A name of three spaces counts as blank, so the fallback title appears instead of an empty
  // line; with no code there is no flag either.
  show({.name = "   "}, true);
  EXPECT_FALSE(t.exists(byTypeName("ServicePlaceFlag")));
  EXPECT_TRUE(t.exists(byText("Your VPN")));
  t.tap(Key("selected-location-heading-tap"));
  EXPECT_EQ(taps, 1);
}

TEST(VpnGroupHeader, TitlesAndDetailsByKind) {
  struct Case {
    VpnListGroup group;
    VpnGroupHeaderTexts texts;
  };
  auto anna = service("g1", [](ActiveServiceFields& f) {
    f.access = "guest";
    f.sharedBy = "Anna";
  });
  // A guest service that names nobody keeps the shared title and gets an empty detail.
  auto nobody = service("g2", [](ActiveServiceFields& f) { f.access = "guest"; });
  auto acme = service("c", [](ActiveServiceFields& f) {
    f.corporateOrganizationId = "o";
    f.corporateCompanyName = "Acme";
  });
  // Hints and some titles are looked up through tr, so those expectations follow the translations;
  // the upper-case PERSONAL and FREE are fixed here.
  const std::vector<Case> cases = {
      {{VpnGroupKind::personal, "personal", {service("p")}},
       {"PERSONAL", tr("vpn_group_personal_hint")}},
      {{VpnGroupKind::free, "free", {service("free:1")}}, {"FREE", tr("vpn_group_free_hint")}},
      {{VpnGroupKind::guest, "friend:Anna", {anna}}, {tr("shared_group_title"), "Anna"}},
      {{VpnGroupKind::guest, "friend:unknown", {nobody}}, {tr("shared_group_title"), ""}},
      {{VpnGroupKind::corporate, "company:o", {acme}},
       {tr("vpn_group_corporate_title", {{"company", "Acme"}}), ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group.key);
    const auto texts = vpnGroupHeaderTexts(c.group);
    EXPECT_EQ(texts.title, c.texts.title);
    EXPECT_EQ(texts.detail, c.texts.detail);
  }
}

}  // namespace
}  // namespace quelvo
