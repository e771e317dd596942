/*
 * Checks how NopayPriceStrings turns a price hint, the store's answer and a country code into
 * translation keys with Russian fallback text. The inputs decide which amount and which trial
 * apply, and the strings object picks the sentence from them and from its home flag. Each choice
 * comes out as a NopayPriceLine holding a key, a text with placeholders and their values, which
 * npPrice looks up in the translations or fills in itself. The last test therefore loads the
 * translation files before it calls npPrice.
 */
#include <gtest/gtest.h>

#include "features/nopay/store/nopay_price.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "quelvo_build_paths.h"

namespace quelvo {
namespace {

// Every gateway case shares the amounts 299 and 499 RUB and an available pair. The country is
// stored as given, so cases can pass padded or lower-case codes and leave the normalising to the
// code under test.
NopayPriceInputs gateway(std::string country, bool trial = true) {
  NopayPriceInputs in;
  in.hint.route = NopayPriceRoute::gateway;
  in.hint.currency = "RUB";
  in.hint.one = "299";
  in.hint.pair = "499";
  in.hint.trialAvailable = trial;
  in.hint.pairAvailable = true;
  in.countryCode = std::move(country);
  return in;
}

// Maps an absent line to "none", so the table can list absence as an ordinary expected value.
std::string keyOf(const std::optional<NopayPriceLine>& line) { return line ? line->key : "none"; }

TEST(NopayPriceStringsTest, TheRouteAndCountryChooseTheSentence) {
  NopayPriceInputs blankStore;
  blankStore.hint.route = NopayPriceRoute::store;
  blankStore.hint.one = "4.99";
  blankStore.store = "App Store";
  // Spaces alone count as no store price. The hint's 4.99 does not stand in for it, so the
  // sentence for a missing price is expected, and no trial line appears although the store reports
  // a trial.
  blankStore.storeOne = "   ";
  blankStore.storeTrialAvailable = true;
  // Route none keeps the gateway amounts and still yields price lines, but with the card wording
  // and without the ruble note.
  NopayPriceInputs none = gateway("");
  none.hint.route = NopayPriceRoute::none;
  struct Case {
    const char* name;
    NopayPriceInputs in;
    std::string trial;
    std::string pairTrial;
    std::string keepOne;
  } cases[] = {
      {"blank store price", blankStore, "none", "none", "nopay.a1.price_keep_one_missing"},
      {"unknown country", gateway(""), "nopay.a1.price_trial_gateway", "nopay.a1.price_pair_trial",
       "nopay.a1.price_keep_one"},
      {"Russia", gateway("ru"), "nopay.a1.price_trial_gateway", "nopay.a1.price_pair_trial",
       "nopay.a1.price_keep_one"},
      {"Germany", gateway(" de "), "nopay.a1.price_trial_gateway_card",
       "nopay.a1.price_pair_trial_card", "nopay.a1.price_keep_one"},
      {"route none", none, "nopay.a1.price_trial_gateway_card", "nopay.a1.price_pair_trial_card",
       "nopay.a1.price_keep_one"},
      {"no trial", gateway("", false), "none", "none", "nopay.a1.price_keep_one"},
  };
  for (const auto& c : cases) {
    // The flag is true for a user at home. It does not matter to the keys in this table; the next
    // test covers false.
    const NopayPriceStrings s{c.in, true};
    EXPECT_EQ(keyOf(s.trial()), c.trial) << c.name;
    EXPECT_EQ(keyOf(s.pairTrial()), c.pairTrial) << c.name;
    EXPECT_EQ(s.keepOne().key, c.keepOne) << c.name;
  }
  EXPECT_FALSE(none.showRubleNote());
  EXPECT_FALSE(none.isRuGateway());
  EXPECT_TRUE(gateway("").showRubleNote());
  EXPECT_EQ(NopayPriceStrings{blankStore}.keepOne().textRu(),
            "Личный VPN в той же стране · цену покажет App Store перед оплатой");
  EXPECT_EQ(NopayPriceStrings{gateway("")}.trial()->textRu(),
            "Или 7 дней без оплаты: привяжете карту или СБП, первое списание через 7 дней — 299 "
            "RUB в месяц. Отменить можно в любой момент.");
  // A gateway hint without an amount has no price, whatever the store said.
  NopayPriceInputs empty = gateway("");
  empty.hint.one.clear();
  empty.storeOne = "$4.99";
  EXPECT_EQ(empty.onePrice(), std::nullopt);
  EXPECT_FALSE(NopayPriceStrings{empty}.perMonthOne());
  EXPECT_FALSE(gateway("RU").isApplePayGateway());
}

TEST(NopayPriceStringsTest, AwayFromHomeThePairSentencesSayNearYou) {
  const NopayPriceStrings away{gateway(""), false};
  EXPECT_EQ(away.keepPair().key, "nopay.a1.price_keep_pair_near");
  EXPECT_EQ(away.keepPair().textRu(), "Вход рядом с вами и выход · 2 VPN · 499 RUB в месяц");
  EXPECT_EQ(away.pairFootnote()->key, "nopay.a1.price_pair_footnote_near");
  // The near-you footnote must not claim that the entry is in the user's own country.
  EXPECT_EQ(away.pairFootnote()->textRu().find("в вашей стране"), std::string::npos);
  EXPECT_EQ(away.keepPairShort().key, "nopay.a1.price_keep_pair_short");
  const NopayPriceStrings home{gateway(""), true};
  EXPECT_EQ(home.keepPair().key, "nopay.a1.price_keep_pair");
  NopayPriceInputs single = gateway("");
  // Without an available pair the footnote is absent, even though the hint still holds the pair
  // amount 499.
  single.hint.pairAvailable = false;
  EXPECT_FALSE(NopayPriceStrings{single}.pairFootnote());
}

TEST(NopayPriceStringsTest, ArgumentOrderDoesNotMatterAndUntranslatedLinesShowTheirText) {
  // The first two lines differ only in the order of their values and must be equal. The third
  // swaps the values themselves, so it would read "2 1" instead of "1 2" and must differ.
  const NopayPriceLine a{"nopay.a1.x", "{a} {b}", {{"a", "1"}, {"b", "2"}}};
  const NopayPriceLine b{"nopay.a1.x", "{a} {b}", {{"b", "2"}, {"a", "1"}}};
  const NopayPriceLine c{"nopay.a1.x", "{a} {b}", {{"b", "1"}, {"a", "2"}}};
  EXPECT_EQ(a, b);
  // Equal lines need equal hashes, or an unordered container could hold the same line twice.
  EXPECT_EQ(NopayPriceLineHash()(a), NopayPriceLineHash()(b));
  EXPECT_FALSE(a == c);
  EXPECT_EQ(a.toString(), "NopayPriceLine(nopay.a1.x: 1 2)");
  // A value that itself reads like a placeholder is shown as given, not filled in again.
  const NopayPriceLine nested{"nopay.a1.x", "{a} {b} {a}", {{"a", "{b}"}, {"b", "2"}}};
  EXPECT_EQ(nested.textRu(), "{b} 2 {b}");
  // The folder is set before the reset and the load, so that the load reads the source tree's
  // files.
  Translations::setAssetsDir(QUELVO_SOURCE_DIR "/assets/i18n");
  Translations::resetForTest();
  Translations::ensureLoaded();
  const NopayPriceLine missing{"nopay.a1.not_translated", "{price}/мес", {{"price", "299 RUB"}}};
  EXPECT_EQ(npPrice(missing), "299 RUB/мес");
  // For a key that has a translation, npPrice must give the same text as a direct lookup with the
  // same value.
  const NopayPriceLine known = NopayPriceStrings{gateway("")}.perMonthOne().value();
  EXPECT_EQ(npPrice(known), tr("nopay.a1.price_per_month_one", {{"price", "299 RUB"}}));
}

}  // namespace
}  // namespace quelvo
