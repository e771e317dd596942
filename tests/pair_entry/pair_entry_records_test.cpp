// The pair entry's records: where a reply is read from, the integer, flag and text rules, the
// enumerations, the instants and the derived values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "models/pair_entry.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// Reads the fields as UTC whatever zone the machine is in, for comparison with parsed instants.
// std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11.
WallTime pairEntryUtc(int y, int mo, int d, int h, int mi) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  return std::chrono::system_clock::from_time_t(timegm(&t));
}

// Reads the fields in the machine's own zone, because days left are counted in local calendar
// days. The -1 lets mktime work out whether summer time applies; a fixed 0 could shift a summer
// instant by an hour.
WallTime pairEntryLocal(int y, int mo, int d, int h, int mi) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

TEST(PairEntryRecords, TheReplyIsReadFromDataOnlyWithoutOptions) {
  const json inner = {{"exit_service_id", "42"}, {"options", json::array({{{"kind", "free"}}})}};
  // The top level has no options here, so the record is read from data; the id given as the text
  // "42" becomes the number 42.
  const auto fromData = EntryOptions::fromJson({{"status", "success"}, {"data", inner}});
  ASSERT_TRUE(fromData);
  EXPECT_EQ(fromData->exitServiceId, 42);
  EXPECT_EQ(fromData->options.size(), 1u);

  // An options key at the top level is enough, even with an empty list: data is then ignored,
  // giving exit 7 and no options instead of 42 and one.
  const auto fromTop =
      EntryOptions::fromJson({{"exit_service_id", 7}, {"options", json::array()}, {"data", inner}});
  ASSERT_TRUE(fromTop);
  EXPECT_EQ(fromTop->exitServiceId, 7);
  EXPECT_TRUE(fromTop->options.empty());
  EXPECT_FALSE(EntryOptions::fromJson(json::array()));
  // An unreadable id gives 0 and does not reject the reply; a reply that is no object is rejected.
  EXPECT_EQ(EntryOptions::fromJson({{"exit_service_id", "x"}})->exitServiceId, 0);
}

TEST(PairEntryRecords, IntegersFlagsAndNestedRecordsFollowTheirRules) {
  const auto e = EntryOptions::fromJson(
      {{"order_contract", "2"},
       {"enabled", "true"},
       {"options",
        json::array({{{"kind", "shared"},
                      {"term", "3"},
                      {"available", true},
                      {"promo", {{"applied", true}, {"code", "  "}}},
                      {"order", {{"group_id", "RU"}}},
                      {"price", {{"amount", "299"}, {"currency", "rub"}}},
                      {"regions", json::array({{{"region", "msk"}, {"available", "no"}}, 5})}},
                     {{"kind", "free"}, {"term", 6}, {"price", {{"amount", "299"}}}},
                     "skipped"})}});
  ASSERT_TRUE(e);
  // The contract accepts a number given as text, unlike the term below, where "3" is dropped for
  // the default 1. Without the field the contract is 1.
  EXPECT_EQ(e->orderContract, 2);
  EXPECT_FALSE(e->enabled);  // only the JSON true
  EXPECT_EQ(EntryOptions::fromJson(json::object())->orderContract, 1);
  // Three entries were sent; the one that is not an object is left out and does not spoil the
  // rest.
  ASSERT_EQ(e->options.size(), 2u);
  const EntryOption& shared = e->options[0];
  EXPECT_EQ(shared.term, 1);  // only a JSON integer counts
  EXPECT_EQ(e->options[1].term, 6);
  // A blank code reads as none, and a promotion without a code is not applied, whatever its flag
  // says.
  EXPECT_FALSE(shared.promo.applied);
  EXPECT_FALSE(shared.promo.code);
  EXPECT_FALSE(e->options[1].promo.applied);  // no promo: the fixed one
  EXPECT_FALSE(shared.order);                 // no pricing id
  // The currency is put in capitals; without one the label is the bare amount.
  EXPECT_EQ(shared.price->label(), "299 RUB");
  EXPECT_EQ(e->options[1].price->label(), "299");
  ASSERT_EQ(shared.regions.size(), 1u);
  EXPECT_TRUE(shared.regions[0].available);  // true unless false
  EXPECT_EQ(shared.period, "month");
}

TEST(PairEntryRecords, EnumerationsTakeTheirExactWireValues) {
  struct Case {
    const char* wire;
    EntryState state;
  };
  // Two wire values may share one state. Spaces around a value are trimmed, but case counts, so
  // "Active" is unknown.
  for (const Case& c :
       {Case{"payment_pending", EntryState::awaitingPayment},
        Case{"awaiting_payment", EntryState::awaitingPayment},
        Case{" trial_active ", EntryState::trial}, Case{"paid_shared", EntryState::active},
        Case{"released", EntryState::canceled}, Case{"Active", EntryState::unknown}})
    EXPECT_EQ(entryStateFromJson(c.wire), c.state) << c.wire;
  EXPECT_EQ(entryKindFromJson("legacy_free"), EntryKind::legacyFree);
  EXPECT_EQ(entryKindFromJson("Free"), EntryKind::unknown);
  EXPECT_EQ(entryKindWire(EntryKind::unknown), "unknown");
  EXPECT_EQ(entrySwitchStateFromJson("awaiting_confirm"), EntrySwitchState::awaitingConfirm);
  // A null default kind reads like a missing one and gives personal.
  EXPECT_EQ(EntryOptions::fromJson({{"default_kind", nullptr}})->defaultKind, EntryKind::personal);
}

TEST(PairEntryRecords, InstantsAreUtcUnlessTheyNameAZone) {
  EXPECT_EQ(parseEntryUtc("2026-12-01 10:00:00"), pairEntryUtc(2026, 12, 1, 10, 0));
  // The offset is taken off: 10:00 at +03:00 is 07:00 UTC.
  EXPECT_EQ(parseEntryUtc("2026-12-01T10:00:00+03:00"), pairEntryUtc(2026, 12, 1, 7, 0));
  EXPECT_EQ(parseEntryUtc("2026-12-01T10:00:00.5Z"),
            pairEntryUtc(2026, 12, 1, 10, 0) + std::chrono::milliseconds(500));
  // None of these gives an instant: a date without a time, an empty text, null, a day that does
  // not exist, plain words and a number.
  for (const json& bad : {json("2026-12-01"), json(""), json(nullptr), json("2026-02-30T10:00"),
                          json("yesterday"), json(20261201)})
    EXPECT_FALSE(parseEntryUtc(bad)) << bad.dump();
  // The wall clock holds 1677-09-21 to 2262-04-11: a date outside reads as none, not wrapped.
  EXPECT_TRUE(parseEntryUtc("2262-04-11 00:00:00"));
  // The range of 64-bit nanoseconds ends on 2262-04-11 at about 23:47 and begins on 1677-09-21 at
  // about 00:12, so both midnights lie just outside it.
  for (const char* far : {"4052-12-01 10:00:00", "2262-04-12T00:00:00Z", "1677-09-21T00:00:00Z"})
    EXPECT_FALSE(parseEntryUtc(far)) << far;
}

TEST(PairEntryRecords, TheInitialKindAndTheTrialsDaysLeft) {
  const auto both = EntryOptions::fromJson(
      {{"options", json::array({{{"kind", "free"}, {"available", true}},
                                {{"kind", "shared"}, {"available", true}}})}});
  // A paid kind goes before free even when free is listed first.
  EXPECT_EQ(both->initialKind(), EntryKind::shared);
  // An option without the available flag is not available, the opposite of a region. Nothing can
  // be chosen, so the default kind is used.
  const auto none = EntryOptions::fromJson(
      {{"options", json::array({{{"kind", "free"}}, {{"kind", "personal"}}})}});
  EXPECT_EQ(none->initialKind(), EntryKind::personal);

  // Days are counted by calendar date, not in blocks of 24 hours. From noon, 23:00 the same day is
  // 0, 00:30 the next day is 1 though only 12.5 hours away, and 23:00 the day before is -1.
  const WallTime noon = pairEntryLocal(2026, 12, 10, 12, 0);
  EXPECT_EQ(EntryTrial{pairEntryLocal(2026, 12, 10, 23, 0)}.daysLeft(noon), 0);
  EXPECT_EQ(EntryTrial{pairEntryLocal(2026, 12, 11, 0, 30)}.daysLeft(noon), 1);
  EXPECT_EQ(EntryTrial{pairEntryLocal(2026, 12, 9, 23, 0)}.daysLeft(noon), -1);
  // A trial needs an end that parses, and a date alone does not. On the next line the entry is
  // still read, only without its trial.
  EXPECT_FALSE(EntryTrial::fromJson({{"until", "2026-12-01"}}));
  EXPECT_FALSE(CurrentEntry::fromJson({{"trial", {{"source", "x"}}}})->trial);
}

TEST(PairEntryRecords, AnOrderIsFreeOnlyWhenOkWithoutACode) {
  EXPECT_TRUE(EntryOrderResult::fromJson({{"status", "ok"}}).isFree());
  // A code beside the ok status makes the order an error, so checking the status alone is not
  // enough.
  EXPECT_TRUE(EntryOrderResult::fromJson({{"status", "ok"}, {"code", "x"}}).isError());
  const auto refused = EntryOrderResult::fromJson(
      {{"status", "error"}, {"code", "kind_unavailable"}, {"reason", "free_quota_exhausted"}});
  EXPECT_TRUE(refused.isError());
  EXPECT_EQ(refused.reason, std::optional<std::string>("free_quota_exhausted"));
}

TEST(PairEntryRecords, ARefusedEntryOrderMapsToItsText) {
  struct Case {
    json body;
    const char* key;
  };
  // The first and third rows show that refusal_code and error_code go before code. An unrecognised
  // refusal_code does not end the search, and a known reason gives a more exact text than
  // entry_exists. Codes are trimmed, and an unknown code or a body that is no object gets the
  // generic text.
  for (const Case& c : {
           Case{{{"refusal_code", "entry_exists"}, {"code", "entry_open_order"}}, "pe_err_exists"},
           Case{{{"refusal_code", "other"}, {"code", "entry_exists"}, {"reason", "paid_pending"}},
                "pe_err_paid_pending"},
           Case{{{"error_code", "entry_exists"}, {"code", "entry_open_order"}}, "pe_err_exists"},
           Case{{{"code", "pair_entry_disabled"}}, "pe_err_products_off"},
           Case{{{"code", " entry_pricing_mismatch "}}, "pe_err_bad_plan"},
           Case{{{"code", "entry_exists"}, {"reason", "open_order"}}, "pe_err_open_order"},
           Case{{{"code", "nope"}}, "pe_err_generic"},
           Case{json::array(), "pe_err_generic"},
       })
    EXPECT_EQ(entryOrderRefusalKey(c.body), c.key) << c.body.dump();
}

}  // namespace
}  // namespace quelvo
