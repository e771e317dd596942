// How a proposed fix reads: titles, bodies, tested lines, protocol labels and prices, and the
// currency formatting underneath.
#include "features/autofix/autofix_texts.h"

#include <gtest/gtest.h>

#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/vpn_protocol_type.h"

namespace quelvo {
namespace {

AutofixPurchase autofixTextsPurchase(std::string price, std::string currency) {
  AutofixPurchase p;
  p.price = std::move(price);
  p.currency = std::move(currency);
  return p;
}

// A place without an rtt stands for one that was not measured, which the tested lines must pass
// over.
AutofixPlace autofixTextsPlace(std::string city, std::optional<int64_t> rtt = {}) {
  AutofixPlace p;
  p.region = "r";
  p.city = std::move(city);
  p.country = "DE";
  p.rttMs = rtt;
  return p;
}

// The namer returns the bare city, so the expected titles do not depend on how the app localizes
// places.
const AutofixPlaceNamer kAutofixTextsNamer = [](const AutofixPlace& p) { return p.city; };

TEST(AutofixTexts, PricesUseTheLocalesCurrencyFormatOrFallBackToTheRawText) {
  struct Case {
    const char *price, *currency, *locale, *shown;
  } cases[] = {{"4,99", "EUR", "de", "4,99\u00a0€"},
               {"4,99", "EUR", "en", "€4.99"},
               {"4.99", "", "en_US", "$4.99"},
               {"abc", "USD", "en", "abc USD"},
               {"abc", "", "en", "abc"},
               {"2.5", "XQZ", "en", "2.5 XQZ"},
               {"1e3", "USD", "en", "1e3 USD"}};
  // A comma and a point both count as the decimal mark, so 4,99 becomes €4.99 in English. A price
  // that is no plain decimal, such as abc or 1e3, is shown raw with its code, as is a valid price
  // in the unknown currency XQZ.
  for (const auto& c : cases) {
    EXPECT_EQ(autofixPriceIn(autofixTextsPurchase(c.price, c.currency), c.locale), c.shown)
        << c.price << " " << c.currency << " " << c.locale;
  }
  // A code of the wrong length and an empty code give no value, so the caller has to handle an
  // empty result.
  EXPECT_FALSE(formatCurrency(1, "EURO", "en"));
  EXPECT_FALSE(formatCurrency(1, "", "en"));
  // The amount is trimmed and read with either decimal mark, but a second comma makes it no number
  // at all. Comparing doubles exactly works because 3.5 has an exact binary form.
  EXPECT_EQ(autofixTextsPurchase(" 3,50", "EUR").amount(), 3.5);
  EXPECT_EQ(autofixTextsPurchase("3,5,0", "EUR").amount(), std::nullopt);
  EXPECT_EQ(autofixTextsPurchase("3,50", "EUR").amount(), 3.5);
}

TEST(AutofixTexts, TitlesFollowTheFirstMatchingRule) {
  // No target is set, so the title is built around an empty place name instead of reading an
  // absent optional.
  AutofixSolution moveNoTarget;
  moveNoTarget.kind = AutofixKind::changeLocation;
  EXPECT_EQ(_kindTitle(moveNoTarget, kAutofixTextsNamer),
            trArgs("autofix_kind_change_location", {""}));

  AutofixSolution device;
  device.kind = AutofixKind::device;
  // For a device fix the reason selects the title: a stale configuration gets the generic one, the
  // app's location setting its own.
  device.reason = AutofixReason::staleConfig;
  EXPECT_EQ(_kindTitle(device, kAutofixTextsNamer), tr("autofix_kind_device_generic"));
  device.reason = AutofixReason::deviceAppLocation;
  EXPECT_EQ(_kindTitle(device, kAutofixTextsNamer), tr("autofix_kind_device_app_location"));

  AutofixSolution protocol;
  protocol.kind = AutofixKind::protocol;
  protocol.protocol = "quelvo-kestrix";
  EXPECT_EQ(_kindTitle(protocol, kAutofixTextsNamer), tr("autofix_kind_protocol_kestrix"));
  // The verify reason outranks the protocol, so the title changes although the protocol is still
  // quelvo-kestrix. Under another reason the protocol decides again, and hysteria fills the
  // general title with its label.
  protocol.reason = AutofixReason::verifyConnection;
  EXPECT_EQ(_kindTitle(protocol, kAutofixTextsNamer), tr("autofix_verify_title"));
  protocol.reason = AutofixReason::protocolBlocked;
  protocol.protocol = "hysteria";
  EXPECT_EQ(_kindTitle(protocol, kAutofixTextsNamer),
            trArgs("autofix_kind_protocol", {"Hysteria"}));

  AutofixSolution split;
  split.kind = AutofixKind::splitExisting;
  // A split is titled by its entry, the place the user's traffic goes in, and not by its target.
  split.entry = autofixTextsPlace("Moscow");
  EXPECT_EQ(_kindTitle(split, kAutofixTextsNamer),
            trArgs("autofix_kind_split_existing", {"Moscow"}));
}

TEST(AutofixTexts, ProtocolLabels) {
  EXPECT_EQ(autofixProtocolLabel("quelvo-kestrix"), "KESTRIX");
  EXPECT_EQ(autofixProtocolLabel("hysteria"), "Hysteria");
  EXPECT_EQ(autofixProtocolLabel("quelvo"), "QuelvoVPN");
  // The expected text comes from displayLabel, so this checks that both places agree and survives
  // a change of wording. An unknown protocol passes through unchanged, which leaves something to
  // show for a newer one.
  EXPECT_EQ(autofixProtocolLabel("wireguard"),
            std::string(displayLabel(VPNProtocolType::wireguard)));
  EXPECT_EQ(autofixProtocolLabel("carrier-pigeon"), "carrier-pigeon");
}

TEST(AutofixTexts, BodiesPickTheNoSitesVariantsAndTheRussianWording) {
  AutofixSolution move;
  move.kind = AutofixKind::changeLocation;
  move.target = autofixTextsPlace("Riga");
  // With no tested entries the body takes the nosites variant, which makes no claim about sites.
  // Adding internet_ok brings the full text back.
  EXPECT_EQ(_kindBody(move, kAutofixTextsNamer, false),
            std::vector<std::string>{trArgs("autofix_body_change_location_nosites", {"Riga"})});
  move.tested = {"internet_ok"};
  EXPECT_EQ(_kindBody(move, kAutofixTextsNamer, false),
            std::vector<std::string>{trArgs("autofix_body_change_location", {"Riga"})});
  // The filtered reason together with a true third argument selects the Russian wording.
  move.reason = AutofixReason::kestrixFiltered;
  EXPECT_EQ(_kindBody(move, kAutofixTextsNamer, true),
            std::vector<std::string>{trArgs("autofix_body_change_location_kestrix_ru", {"Riga"})});

  // Buying a split gives two paragraphs, the offer and how it works, in that order. The other
  // bodies in this test have one.
  AutofixSolution buy;
  buy.kind = AutofixKind::splitBuy;
  buy.reason = AutofixReason::foreignThrottled;
  EXPECT_EQ(
      _kindBody(buy, kAutofixTextsNamer, false),
      (std::vector<std::string>{tr("autofix_body_split_buy"), tr("autofix_body_split_buy_how")}));
  AutofixSolution ip;
  ip.kind = AutofixKind::changeIp;
  ip.reason = AutofixReason::kestrixFiltered;
  EXPECT_EQ(_kindBody(ip, kAutofixTextsNamer, true),
            std::vector<std::string>{tr("autofix_body_change_ip_kestrix_ru")});
}

TEST(AutofixTexts, TestedLinesTakeTheFirstPlaceWithAnRtt) {
  AutofixSolution s;
  s.kind = AutofixKind::splitExisting;
  // The target has no rtt and is passed over, so the exit's 48 is shown. Once the entry has one,
  // its 12 wins over the exit. With no measured place the line drops the number, and an unknown
  // test gives no line.
  s.target = autofixTextsPlace("A");
  s.exit = autofixTextsPlace("B", 48);
  EXPECT_EQ(_testedLabel("rtt", s, false), trArgs("autofix_tested_rtt_ms", {"48"}));
  s.entry = autofixTextsPlace("C", 12);
  EXPECT_EQ(_testedLabel("rtt", s, false), trArgs("autofix_tested_rtt_ms", {"12"}));
  EXPECT_EQ(_testedLabel("rtt", AutofixSolution(), false), tr("autofix_tested_rtt"));
  EXPECT_EQ(_testedLabel("russia_open", s, true), tr("autofix_tested_russia_open_ru"));
  EXPECT_EQ(_testedLabel("moon_ok", s, false), std::nullopt);
}

}  // namespace
}  // namespace quelvo
