// The entry choice apart from its view: the free order's id, retry and refusals, the double tap,
// the shown price and period, the package a paid entry is bought as, and the action's label.
#include "features/pair_entry/pair_entry_choice.h"

#include <gtest/gtest.h>

#include "features/pair_entry/pair_entry_watch.h"
#include "localization/translations.h"
#include "pair_entry/pair_entry_backend.h"

namespace quelvo {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;

// Each test gets a sample set of options for exit 12, held both on the fake backend and in the
// options member, so a choice built from the member and a later fetch start from the same body.
// The watch is one shared instance and is reset first, so no cached options carry over from
// another test.
class PairEntryChoiceTest : public PairEntryBackendTest {
 protected:
  void SetUp() override {
    PairEntryBackendTest::SetUp();
    PairEntryWatch::resetForTest();
    saved = pairEntryRandom();
    // The bound is checked inside the replacement, so any draw asking for another range than 2^30
    // fails the test. The fixed 77 makes the end of the operation id predictable.
    pairEntryRandom() = [](uint32_t bound) {
      EXPECT_EQ(bound, 1u << 30);
      return uint32_t{77};
    };
    json body = fakes::pairEntrySampleOptions(12, "");
    // With free as the default kind a new choice starts on free, so the order tests can call
    // orderFree without selecting first.
    body["default_kind"] = "free";
    holdOptions("12", body);
    options = *EntryOptions::fromJson(body);
  }
  void TearDown() override {
    // The generator is global to the process, so the real one has to go back before the next test.
    pairEntryRandom() = saved;
    PairEntryBackendTest::TearDown();
  }
  // Parsing the bodies lets tests compare whole JSON objects: a missing field, an extra field or
  // an extra order all show up as a difference.
  std::vector<json> orders() const {
    std::vector<json> out;
    for (const auto& r : backend->requests("POST", "/services/12/entry-free"))
      out.push_back(json::parse(r.body));
    return out;
  }

  PairEntryRandom saved;
  EntryOptions options;
};

TEST_F(PairEntryChoiceTest, TheFreeOrderSendsOneIdAndClosesAfterARefresh) {
  // Set before the choice exists, so the id can take no other time. The id joins the wall clock's
  // microseconds and the random draw: 1767225600123456 and 77.
  clock.setWallClock(WallTime(std::chrono::microseconds(1767225600123456)));
  PairEntryChoiceState choice(options);
  EXPECT_EQ(choice.operationId(), "pe-1767225600123456-77");
  ASSERT_EQ(choice.kind(), EntryKind::free);
  const Task<bool> first = choice.orderFree();
  // Nothing has been awaited yet: the choice has to be busy as soon as orderFree returns its task,
  // since that is what turns away a second tap.
  EXPECT_TRUE(choice.busy());
  EXPECT_FALSE(choice.canSubmit());
  // The double tap: the second call ends with false and adds no request, so one body reaches the
  // backend.
  const Task<bool> second = choice.orderFree();
  EXPECT_FALSE(await(second));
  EXPECT_TRUE(await(first));
  EXPECT_EQ(orders(), std::vector<json>{json({{"operation_id", "pe-1767225600123456-77"}})});
  // A successful order fetches the exit's options once before it ends, which is how the watch
  // already knows the free entry on the next line.
  EXPECT_EQ(fetches("12"), 1u);
  EXPECT_EQ(PairEntryWatch::instance().optionsFor("12")->currentEntry->state,
            EntryState::freeEntry);
}

TEST_F(PairEntryChoiceTest, RefusalsShowTheirTextAndARetryResendsTheSameId) {
  struct Case {
    FakeResponse reply;
    std::string error;
  };
  // A refusal with a reason gets that reason's text. A 200 that carries a code is no success, and
  // a 500 is none either, even though its body says ok.
  const std::vector<Case> cases = {
      {FakeResponse::json(
           409, {{"status", "error"}, {"code", "kind_unavailable"}, {"reason", "shared_no_seats"}}),
       "pe_unavail_shared_no_seats"},
      {FakeResponse::json(200, {{"status", "ok"}, {"code", "queued"}}), "pe_order_error"},
      {FakeResponse::json(500, {{"status", "ok"}}), "pe_order_error"},
  };
  // One choice serves all the cases, because the operation id must survive a failure for a retry
  // to repeat it.
  PairEntryChoiceState choice(options);
  for (const auto& c : cases) {
    backend->on("POST", "/services/12/entry-free", c.reply);
    EXPECT_FALSE(await(choice.orderFree()));
    EXPECT_EQ(choice.errorKey(), c.error);
    EXPECT_FALSE(choice.busy());
    EXPECT_TRUE(choice.canSubmit());
  }
  const auto sent = orders();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], sent[2]);
  // Selecting another kind clears the error of the previous attempt.
  choice.select(EntryKind::shared);
  EXPECT_EQ(choice.errorKey(), std::nullopt);
  // Refusals do not refresh the options; the successful order above does.
  EXPECT_EQ(fetches("12"), 0u);
}

TEST_F(PairEntryChoiceTest, OnlyAnUnavailableFreeOptionCannotBeSubmitted) {
  json body = fakes::pairEntrySampleOptions(12, "");
  body["options"] =
      json::array({{{"kind", "free"}, {"available", false}, {"unavailable_reason", "no_ru_node"}}});
  PairEntryChoiceState choice(*EntryOptions::fromJson(body));
  EXPECT_EQ(choice.kind(), EntryKind::personal) << "nothing available starts on the default";
  // Selecting an unavailable option changes nothing, so the kind stays personal.
  choice.select(EntryKind::free);
  EXPECT_EQ(choice.kind(), EntryKind::personal);
  EXPECT_FALSE(choice.canSubmit());
  // orderFree refuses on its own before any request, not only through canSubmit.
  EXPECT_FALSE(await(choice.orderFree()));
  EXPECT_TRUE(orders().empty());
  EXPECT_EQ(pairEntryUnavailableText(choice.options().options[0].unavailableReason),
            "pe_unavail_no_ru_node");
  EXPECT_EQ(pairEntryUnavailableText(std::nullopt), "pe_unavail_generic");
}

TEST_F(PairEntryChoiceTest, PricesPeriodsAndLabels) {
  PairEntryChoiceState choice(options);
  EXPECT_EQ(choice.actionLabel(false), tr("pe_free_activate"));
  choice.select(EntryKind::shared);
  // The applied promotion's price is shown and paid.
  EXPECT_EQ(choice.actionLabel(false), trArgs("pe_pay_button", {"75 RUB"}));
  // With true the label names the store purchase and leaves out the 75 RUB shown above.
  EXPECT_EQ(choice.actionLabel(true), tr("pe_store_buy"));
  const EntryOption& shared = *options.option(EntryKind::shared);
  EXPECT_EQ(pairEntryShownPrice(shared)->label(), "75 RUB");
  EXPECT_FALSE(pairEntryPriceIsFree(pairEntryShownPrice(shared)));
  // A zero amount and a missing price both count as free.
  EXPECT_TRUE(pairEntryPriceIsFree(EntryMoney{"0", 0, "RUB"}));
  EXPECT_TRUE(pairEntryPriceIsFree(std::nullopt));

  EntryOption option;
  option.period = "year";
  option.term = 6;
  // A yearly period ignores the term: the 6 does not appear in the label. For months the term
  // picks the form, "6" filling the plural text and 1 giving the single month without a number.
  EXPECT_EQ(pairEntryPeriodLabel(option), tr("pe_per_year"));
  option.period = "month";
  EXPECT_EQ(pairEntryPeriodLabel(option), trArgs("pe_per_months", {"6"}));
  option.term = 1;
  EXPECT_EQ(pairEntryPeriodLabel(option), tr("pe_per_month"));
}

TEST_F(PairEntryChoiceTest, ThePackageOfAPaidEntry) {
  const EntryOption& personal = *options.option(EntryKind::personal);
  const VpnPackage withOrder = pairEntryPackage(personal, "msk");
  EXPECT_EQ(withOrder.id, "RU");
  EXPECT_EQ(withOrder.names, (std::vector<VpnNameModel>{{"ru", "Москва"}, {"en", "Moscow"}}));
  EXPECT_EQ(withOrder.location, "msk");
  ASSERT_EQ(withOrder.pricing.size(), 1u);
  EXPECT_EQ(withOrder.pricing[0].pricingId, "pe-personal-month");
  EXPECT_EQ(withOrder.pricing[0].price, "299");
  EXPECT_EQ(withOrder.pricing[0].term, "1");

  EntryOption bare;
  bare.regions = {EntryRegion{"spb", "Петербург", "St Petersburg", false}};
  const VpnPackage without = pairEntryPackage(bare, std::nullopt);
  EXPECT_EQ(without.id, "RU");
  // With no region chosen the package falls back to the first one, although it is unavailable;
  // pairEntryFirstAvailableRegion gives null for the same option.
  EXPECT_EQ(without.location, "spb");
  EXPECT_EQ(without.pricing[0].pricingId, "");
  EXPECT_EQ(pairEntryFirstAvailableRegion(bare), nullptr);
  // Without any region the names fall back to the country; index 1 is the English name.
  EXPECT_EQ(pairEntryPackage(EntryOption{}, std::nullopt).names[1].name, "Russia");
}

}  // namespace
}  // namespace quelvo
