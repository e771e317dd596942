// The entry line of an automatic pair entry's settings: its text per line (a trial, a paid entry,
// a free entry without any limit, a legacy entry, nothing cached), and on the page the choice of
// kind for a trial, which opens the choice page and refreshes the exit once it closed.
#include <gtest/gtest.h>

#include "fakes/pair_entry_routes.h"
#include "features/pair_entry/entry_choice_page.h"
#include "features/pair_entry/pair_entry_watch.h"
#include "pages/settings/server_settings_page_entry.h"
#include "server_settings/server_settings_fixture.h"
#include "utils/service_dates.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;

// Checks the entry line of the settings page twice: as a text computed from parsed options, and on
// the opened page fed by the PairEntryWatch cache. The text test starts from one sample body and
// alters its current entry step by step. The page tests put options into the cache, before opening
// the page or while it is open, and read the line and the button for choosing a kind. Entry
// options belong to the exit service, so cache and requests use id 12 while the page shows service
// 31.
EntryOptions entryLineOptions(const json& body) {
  auto options = EntryOptions::fromJson(body);
  EXPECT_TRUE(options.has_value());
  return options.value_or(EntryOptions());
}

TEST(ServerSettingsEntryLine, TextsPerLine) {
  const std::string date = "2026-03-01T10:00:00Z";
  // A sample with a date and an otherwise untouched current entry is a trial, and the choice of
  // kind is offered.
  const EntryOptions trial = entryLineOptions(fakes::pairEntrySampleOptions(12, date));
  const std::string shown = formatServiceDate(*parseEntryUtc(date), "en");
  EXPECT_EQ(_entryStatusText(&trial, "en"), trArgs("pe_set_trial_row", {shown}));
  EXPECT_TRUE(entryChoiceOffered(&trial));

  json paidBody = fakes::pairEntrySampleOptions(12, "");
  paidBody["current_entry"] = {{"kind", "shared"}, {"state", "active"}, {"paid_until", date}};
  const EntryOptions paid = entryLineOptions(paidBody);
  EXPECT_EQ(_entryStatusText(&paid, "en"), trArgs("pe_set_paid", {tr("pe_kind_shared"), shown}));
  EXPECT_FALSE(entryChoiceOffered(&paid));
  // A paid entry without an end date still gets its text, with an empty string in place of the
  // date.
  paidBody["current_entry"].erase("paid_until");
  paidBody["current_entry"]["kind"] = "personal";
  const EntryOptions personal = entryLineOptions(paidBody);
  EXPECT_EQ(_entryStatusText(&personal, "en"), trArgs("pe_set_paid", {tr("pe_kind_personal"), ""}));

  json freeBody = fakes::pairEntrySampleOptions(12, "");
  // The limit is removed from this option and the new current entry names none, yet the row below
  // still has to say 10.
  freeBody["options"][2].erase("speed_limit_mbps");
  freeBody["current_entry"] = {{"kind", "free"}, {"state", "free_entry"}};
  const EntryOptions free = entryLineOptions(freeBody);
  EXPECT_EQ(_entryStatusText(&free, "en"), trArgs("pe_set_free_row", {"10"}));
  EXPECT_TRUE(entryChoiceOffered(&free));

  json legacy = freeBody;
  // This flag alone changes the text: the kind and state are the same as in the free entry above.
  legacy["current_entry"]["free_forever"] = true;
  const EntryOptions legacyOptions = entryLineOptions(legacy);
  EXPECT_EQ(_entryStatusText(&legacyOptions, "en"), tr("pe_set_legacy"));

  json switching = freeBody;
  // While a switch is being prepared there is no text, even though the current entry would give
  // one. Missing options give none either.
  switching["switch"] = {{"switch_id", 3}, {"state", "preparing"}};
  const EntryOptions switchingOptions = entryLineOptions(switching);
  EXPECT_EQ(_entryStatusText(&switchingOptions, "en"), std::nullopt);
  EXPECT_EQ(_entryStatusText(nullptr, "en"), std::nullopt);
}

class ServerSettingsEntryTest : public ServerSettingsTest {
 protected:
  // The watch is one shared instance, so it is emptied before and after each test; cached options
  // would otherwise reach the next one. The member state is declared further down but is already
  // initialized when this body runs.
  ServerSettingsEntryTest() {
    PairEntryWatch::resetForTest();
    fakes::installPairEntryRoutes(*backend, state);
    installPairEntryPages(pages());
  }
  ~ServerSettingsEntryTest() override { PairEntryWatch::resetForTest(); }
  static ActiveServicePtr entryService() {
    return serverService("31", [](ActiveServiceFields& f) {
      f.isRuAutoPairEntry = true;
      f.pairedExitServiceId = 12;
    });
  }
  // Counts reads under the exit's id 12, not under the id 31 of the service on the page.
  size_t fetches() const { return backend->requests("GET", "/services/12/entry-options").size(); }

  std::shared_ptr<fakes::PairEntryFakeState> state = std::make_shared<fakes::PairEntryFakeState>();
};

TEST_F(ServerSettingsEntryTest, ATrialOffersTheChoiceOfKindAndTheExitIsRefreshedAfterwards) {
  const std::string date = "2026-03-01T10:00:00Z";
  const json body = fakes::pairEntrySampleOptions(12, date);
  {
    // The installed routes share this state, so it is written under its mutex.
    std::lock_guard lock(state->mu);
    state->options["12"] = body;
  }
  // The cache is filled before the page opens, so the trial line is there at once without a
  // request.
  PairEntryWatch::instance().put(*EntryOptions::fromJson(body));
  openPage(entryService());
  EXPECT_EQ(textOf("server-settings-status"),
            trArgs("pe_set_trial_row", {formatServiceDate(*parseEntryUtc(date), "en")}));
  ASSERT_TRUE(tester.exists(Key("pair-entry-choose-kind")));

  tester.tap(Key("pair-entry-choose-kind"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("pair-entry-choice")); }));
  // Neither the settings page nor the opened choice page has fetched anything, so the single fetch
  // below comes from closing the choice.
  EXPECT_EQ(fetches(), 0u);
  tester.tap(Key("pair-entry-choice-back"));
  ASSERT_TRUE(until([&] { return fetches() == 1u && !tester.exists(Key("pair-entry-choice")); }));
  EXPECT_TRUE(tester.exists(Key("server-settings-status")));
}

TEST_F(ServerSettingsEntryTest, APaidEntryHasNoChoiceAndNoOptionsShowTheRenewalDate) {
  json body = fakes::pairEntrySampleOptions(12, "");
  body["current_entry"] = {{"kind", "personal"}, {"state", "active"}};
  // Nothing is cached yet, so the line falls back to the renewal date that serverService() sets.
  openPage(entryService());
  EXPECT_EQ(textOf("server-settings-status"),
            tr("expire_date") + " " + paidUntilLabel("2031-05-01T00:00:00Z", "en"));

  // The line follows the cache while the page is open.
  PairEntryWatch::instance().put(*EntryOptions::fromJson(body));
  // The page is not opened again: it has to pick up the new options by itself. They name a paid
  // entry without an end date, so the date part is empty.
  settle();
  EXPECT_EQ(textOf("server-settings-status"), trArgs("pe_set_paid", {tr("pe_kind_personal"), ""}));
  EXPECT_FALSE(tester.exists(Key("pair-entry-choose-kind")));
}

}  // namespace
}  // namespace quelvo::testing
