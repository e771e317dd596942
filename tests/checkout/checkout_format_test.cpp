// Prices, money amounts, terms, slot counts, tariff names and plan values as every checkout
// writes them.
#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "localization/translations.h"
#include "models/plan_monthly_value.h"
#include "models/store_price_format.h"
#include "utils/catalog_price.h"
#include "utils/money_floor.h"
#include "utils/plan_duration_label.h"
#include "utils/service_dates.h"
#include "utils/slot_count_label.h"
#include "utils/tariff_display_name.h"

namespace quelvo::testing {
namespace {

TEST(CheckoutMoney, FloorCutsDownToWholeCents) {
  // 0.29 is the delicate row: 0.29 * 100 is 28.999999999999996 in a double, so a bare floor would
  // print 0.28. 9.999 must still be cut to 9.99 and not rounded up. Whole amounts lose their
  // decimals, and negative, NaN and infinite amounts all become "0".
  const struct {
    double amount;
    const char* text;
  } rows[] = {
      {0.29, "0.29"},
      {9.999, "9.99"},
      {12, "12"},
      {0.1, "0.10"},
      {-5, "0"},
      {0, "0"},
      {1e-9, "0"},
      {std::nan(""), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {1234.5678, "1234.56"},
  };
  for (const auto& row : rows) EXPECT_EQ(formatMoneyFloor(row.amount), row.text) << row.amount;
}

TEST(CheckoutMoney, FallbackWritesEachCurrencyInItsFixedStyle) {
  // Codes match in either case. Roubles are written in whole units with halves rounded away from
  // zero, so 2.5 gives 3 and -2.5 gives -3, where rounding to even would give 2. Yen and won have
  // no decimals, the Kuwaiti dinar has three, and a code that is not a currency, such as "US",
  // gets two.
  const struct {
    const char* currency;
    double amount;
    const char* text;
  } rows[] = {
      {"rub", 1234.4, "1 234 \u20BD"},
      {"RUB", 2.5, "3 \u20BD"},
      {"RUB", -2.5, "-3 \u20BD"},
      {"USD", 1234.4, "$1,234.40"},
      {"eur", 5, "\u20AC5.00"},
      {"GBP", 0.5, "\u00A30.50"},
      {"JPY", 1234.4, "\u00A51,234"},
      {"KRW", 1234.4, "KRW 1,234"},
      {"CHF", 1234.4, "CHF 1,234.40"},
      {"KWD", 1.5, "KWD 1.500"},
      {"US", 3, "US 3.00"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(formatPerMonthFallback(row.currency, row.amount), row.text) << row.currency;
}

TEST(CheckoutMoney, AmountsFollowTheStoresWayOfWritingThem) {
  // Each row writes 1234.4 the way the store text is written. "$9.99" shows no grouping, so none
  // is added. The mark before three digits is read by currency: a group separator in the yen row,
  // but the decimal point in "1.234 KWD", as the dinar has three decimals. A price without
  // decimals drops them, hence 1 234 in the monthly row. No text, no number or an unclear one such
  // as "1.234.56" leads to the fixed fallback style.
  const struct {
    std::optional<std::string> store;
    const char* currency;
    const char* text;
  } rows[] = {
      {"$9.99", "USD", "$1234.40"},
      {"$1,299.99", "USD", "$1,234.40"},
      {"1\u00A0234,56 \u20BD", "RUB", "1\u00A0234,40 \u20BD"},
      {"1.234,56 \u20AC", "EUR", "1.234,40 \u20AC"},
      {"\u00A51,234", "JPY", "\u00A51,234"},
      {"1.234 KWD", "KWD", "1234.400 KWD"},
      {"1.234.56", "EUR", "\u20AC1,234.40"},
      {std::nullopt, "CHF", "CHF 1,234.40"},
      {"free", "USD", "$1,234.40"},
      {"US$ 1\u202F299 / month", "USD", "US$ 1\u202F234 / month"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(formatLikeStorePrice(row.currency, row.store, 1234.4), row.text)
        << row.store.value_or("(none)");
  }
  // The prefix keeps its trailing blank, so prefix, number and suffix can be joined again without
  // adding any spacing.
  const auto t = StorePriceTemplate::parse("CHF 1'299.90/yr", "CHF");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->prefix, "CHF ");
  EXPECT_EQ(t->suffix, "/yr");
  EXPECT_EQ(t->groupSeparator, "'");
  EXPECT_EQ(t->decimals, 2);
}

TEST(CheckoutMoney, MinorDigitsComeFromTheCurrencyTable) {
  EXPECT_EQ(isoDigits("USD"), 2);
  EXPECT_EQ(isoDigits("jpy"), 0);
  EXPECT_EQ(isoDigits("KWD"), 3);
  // Codes that cannot be in the table, whether too long or not made of letters, get the usual two
  // digits.
  EXPECT_EQ(isoDigits("toolong"), 2);
  EXPECT_EQ(isoDigits("1$%"), 2);
}

TEST(CheckoutMoney, CatalogPricesRoundToCents) {
  // This one rounds where formatMoneyFloor cuts. 5.004 becomes 5.00 and then loses its empty
  // decimals, while 3.5 is filled up to 3.50. Text that is not wholly a number comes back
  // unchanged, even when it starts with one, as "4.99 USD" does.
  EXPECT_EQ(formatCatalogPrice("4.99"), "4.99");
  EXPECT_EQ(formatCatalogPrice("5.004"), "5");
  EXPECT_EQ(formatCatalogPrice(" 12 "), "12");
  EXPECT_EQ(formatCatalogPrice("3.5"), "3.50");
  EXPECT_EQ(formatCatalogPrice("soon"), "soon");
  EXPECT_EQ(formatCatalogPrice("4.99 USD"), "4.99 USD");
}

class CheckoutLabels : public ::testing::Test {
 protected:
  // The locale is shared by the whole process, so it is put back for the tests that run later.
  void TearDown() override { Translations::setLocale(LocaleTag::parse("en_US")); }
};

TEST_F(CheckoutLabels, PluralFormsFollowTheLocaleAndArabicAddsItsOwn) {
  Translations::setLocale(LocaleTag::parse("en_US"));
  // The app locale stays en_US throughout these rows, so the form must follow the locale passed
  // in. Russian goes by the last digits: 21 ends in 1 and takes "one", but 12 takes "many"
  // although 2 alone would take "few".
  const struct {
    const char* locale;
    double count;
    const char* form;
  } rows[] = {{"en", 1, "one"},   {"en", 3, "other"}, {"ru", 1, "one"},  {"ru", 3, "few"},
              {"ru", 12, "many"}, {"ru", 21, "one"},  {"en", 0, "other"}};
  for (const auto& row : rows)
    EXPECT_EQ(checkoutPluralForm(row.locale, row.count), row.form) << row.locale << row.count;

  EXPECT_EQ(planDurationLabelIn("en", 1), "1 month");
  EXPECT_EQ(planDurationLabelIn("en", 12), "12 months");
  EXPECT_EQ(slotCountLabelIn("en", 1), "1 slot");

  // Arabic has separate forms for zero and two, where English uses "other" for both.
  Translations::setLocale(LocaleTag::parse("ar"));
  EXPECT_EQ(checkoutPluralForm("ar", 0), "zero");
  EXPECT_EQ(checkoutPluralForm("ar", 2), "two");
  EXPECT_EQ(checkoutPluralForm("ar", 1), "one");
  EXPECT_EQ(checkoutPluralForm("ar", 3), "few");
}

TEST(CheckoutDates, YearWordGoesWithWhicheverBlankPrecedesIt) {
  // The first three rows differ only in the blank before the word: plain, no-break and narrow
  // no-break. The escapes keep them apart in the source, where they would look alike. The blank
  // goes with the word, so no trailing space is left.
  const struct {
    const char* text;
    const char* shown;
  } rows[] = {
      {"26 \u044F\u043D\u0432. 2027 \u0433.", "26 \u044F\u043D\u0432. 2027"},
      {"26 \u044F\u043D\u0432. 2027\u00A0\u0433.", "26 \u044F\u043D\u0432. 2027"},
      {"26 \u044F\u043D\u0432. 2027\u202F\u0433.", "26 \u044F\u043D\u0432. 2027"},
      // Only a trailing year word after a blank goes.
      {"2027\u0433.", "2027\u0433."},
      {"\u0433. 26", "\u0433. 26"},
      {"Jan 26, 2027", "Jan 26, 2027"},
  };
  for (const auto& row : rows) EXPECT_EQ(withoutYearWord(row.text), row.shown) << row.text;
}

TEST(CheckoutDates, TheRealFormatterWritesDatesWithoutYearWordAndTimesIn24Hours) {
  // 2027-01-26 21:46 UTC.
  const WallTime moment{std::chrono::seconds(1800999960)};
  // In each row the second text is the first one followed by a comma and the 24-hour time. The
  // Ukrainian row therefore has a full stop and a comma side by side.
  const struct {
    const char* locale;
    const char* date;
    const char* dateTime;
  } rows[] = {
      {"en", "Jan 26, 2027", "Jan 26, 2027, 21:46"},
      {"ru", "26 \u044F\u043D\u0432. 2027", "26 \u044F\u043D\u0432. 2027, 21:46"},
      // Only the Russian year word goes.
      {"uk", "26 \u0441\u0456\u0447. 2027\u202F\u0440.",
       "26 \u0441\u0456\u0447. 2027\u202F\u0440., 21:46"},
      {"de", "26. Jan. 2027", "26. Jan. 2027, 21:46"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(formatServiceDate(moment, row.locale, "UTC"), row.date) << row.locale;
    EXPECT_EQ(formatServiceDateTime(moment, row.locale, "UTC"), row.dateTime) << row.locale;
  }
}

// Sets the process time zone for one test and puts the old one back.
class LocalZone {
 public:
  // The old value is copied before TZ is overwritten, since the pointer from g_getenv may not
  // survive the change. tzset makes the C library take up the new zone.
  explicit LocalZone(const char* zone) {
    if (const char* old = g_getenv("TZ")) saved_ = old;
    g_setenv("TZ", zone, TRUE);
    tzset();
  }
  // A variable that was not set before is removed again, because an empty TZ is not the same as
  // none.
  ~LocalZone() {
    if (saved_) {
      g_setenv("TZ", saved_->c_str(), TRUE);
    } else {
      g_unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was not set at all.
  std::optional<std::string> saved_;
};

TEST(CheckoutDates, ForeverGoesByTheInstantInLocalTimeOrUtc) {
  // 2100-01-01T00:30+03:00 is 2099-12-31 21:30 in UTC, so it is not forever there. Etc/GMT-3 has
  // its sign reversed and lies three hours ahead of UTC, where the clock shows 00:30 in 2100, and
  // the local year alone is enough. 2099-12-31T23:30-03:00 goes the other way: it is already 02:30
  // on 1 January 2100 in UTC.
  const struct {
    const char* zone;
    const char* text;
    bool forever;
  } rows[] = {
      // Written as 2100, but 2099 both in UTC and here.
      {"UTC", "2100-01-01T00:30:00+03:00", false},
      // The same instant is 2100 in a zone three hours ahead.
      {"Etc/GMT-3", "2100-01-01T00:30:00+03:00", true},
      {"UTC", "2099-12-31T23:30:00-03:00", true},
      {"UTC", "2099-12-31 23:30", false},
      {"UTC", "9999-12-31", true},
  };
  for (const auto& row : rows) {
    // Lives for one pass of the loop, so the zone covers both the year check and the label and is
    // put back before the next row.
    const LocalZone zone(row.zone);
    const auto date = parseServiceDate(row.text);
    ASSERT_TRUE(date) << row.text;
    EXPECT_EQ(isForeverDate(*date), row.forever) << row.zone << " " << row.text;
    const std::string label = paidUntilLabel(row.text, "en");
    if (row.forever) {
      EXPECT_EQ(label, tr("service_forever")) << row.zone << " " << row.text;
    } else {
      // Only the year is checked, which leaves the wording and layout of the label free to change.
      EXPECT_NE(label.find("2099"), std::string::npos)
          << row.zone << " " << row.text << ": " << label;
    }
  }
}

TEST(CheckoutDates, UnreadableTextsShowTheirFirstWord) {
  // A blank or a T may separate date and time, and the zone may be left out.
  EXPECT_TRUE(parseServiceDate("2030-01-15 20:00:00"));
  EXPECT_TRUE(parseServiceDate("2030-01-15T20:00:00Z"));
  EXPECT_FALSE(parseServiceDate("soon"));
  EXPECT_FALSE(parseServiceDate("  "));
  // Leading blanks are skipped before the first word is taken, otherwise the label would be empty.
  EXPECT_EQ(paidUntilLabel("  soon enough ", "en"), "soon");
}

TEST(CheckoutTariff, OnlyTheSharedTariffIsShortened) {
  // The name is compared without its outer blanks but with its case, so "Shared VPN" does not
  // match. With the flag off the text comes back untouched, blanks included.
  EXPECT_EQ(sharedTariffDisplayLabel(" SHARED VPN ", true), "SHARED");
  EXPECT_EQ(sharedTariffDisplayLabel(" SHARED VPN ", false), " SHARED VPN ");
  EXPECT_EQ(sharedTariffDisplayLabel("Shared VPN", true), "Shared VPN");
}

TEST(CheckoutPlanValue, SavingsAndTheBestTerm) {
  // Twelve months at 10 would cost 120. Paying 96 is 8 a month and saves 24 of 120, which is 20
  // percent.
  EXPECT_EQ(planSaving(10, 12, 96), (PlanSaving{8.0, 20}));
  EXPECT_EQ(planSaving(10, 1, 5), std::nullopt) << "one month";
  EXPECT_EQ(planSaving(10, 3, 30), std::nullopt) << "no saving";
  // 29.99 against 30 saves about 0.03 percent, too little to show.
  EXPECT_EQ(planSaving(10, 3, 29.99), std::nullopt) << "under one percent";
  // A missing monthly price or a NaN total gives no saving instead of a meaningless percentage.
  EXPECT_EQ(planSaving(std::nullopt, 3, 20), std::nullopt);
  EXPECT_EQ(planSaving(10, 3, std::nan("")), std::nullopt);

  // 8.00004 and 8.0 per month tie: the longer plan is the better value.
  EXPECT_EQ(bestSavingTerm({{10, 1, 10}, {10, 6, 48.00024}, {10, 12, 96}}), 2u);
  // The same two plans in the other order: the longer one wins by its length, not by its place in
  // the list.
  EXPECT_EQ(bestSavingTerm({{10, 12, 96}, {10, 6, 48.00024}}), 0u);
  // 95.99999 is a touch cheaper, but the difference per month is small enough to be a tie. With
  // equal lengths as well, the earlier entry stays.
  EXPECT_EQ(bestSavingTerm({{10, 12, 96}, {10, 12, 95.99999}}), 0u) << "a tie of equal terms";
  // 27 for 3 months is 9 a month and 96 for 12 is 8, a real difference.
  EXPECT_EQ(bestSavingTerm({{10, 3, 27}, {10, 12, 96}}), 1u) << "a lower price wins";
  // One month has no saving and the other plan has no monthly price to compare with, so no term is
  // picked.
  EXPECT_EQ(bestSavingTerm({{10, 1, 10}, {std::nullopt, 12, 96}}), std::nullopt);
}

}  // namespace
}  // namespace quelvo::testing
