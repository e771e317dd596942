// The payment history: the record's reading and writing, the call's answers (a refusal, one
// refresh after a 401, a wrongly typed field) and the page's states, one request per visit, and an
// answer that arrives after an account switch.
#include <functional>

#include "localization/translations.h"
#include "models/record_json.h"
#include "models/transaction.h"
#include "oskel/oskel_workspace_fixture.h"
#include "pages/payment_history/oskel_transactions_page.h"
#include "services/my_api/api_hooks.h"
#include "services/my_api/transactions_api.h"
#include "support/lazy_list_check.h"
#include "widgets/semantics.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;

// Checks the payment history at three depths: Transaction read from and written to JSON,
// TransactionsApi asked directly through history(), and the page mounted by openPage() on the
// headless tester. The last two talk to the fixture's fake backend, so a test scripts the route
// first, then reads, then counts with reads() what arrived. A later script for the route replaces
// the earlier one, while the request count keeps growing through the test.
TEST(Transaction, ReadsTextsAsSentAndRefusesOtherTypes) {
  const nlohmann::json full = {{"id", "tx-1"},         {"amount", " 4.99 "},
                               {"currency", "USD"},    {"type", "renewal"},
                               {"date_added", "2026"}, {"status", "completed"}};
  const Transaction t = Transaction::fromJson(full);
  EXPECT_EQ(t.amount, " 4.99 ") << "kept as sent";
  // Going through dump() and parse() compares what survives as text, not only the object in
  // memory.
  EXPECT_EQ(Transaction::fromJson(nlohmann::json::parse(t.toJson().dump())), t);

  // A null status and an absent amount both read as an empty string, and writing puts every key
  // back: two went in, six come out.
  const Transaction sparse = Transaction::fromJson({{"id", "tx-2"}, {"status", nullptr}});
  EXPECT_EQ(sparse.status, "");
  EXPECT_EQ(sparse.amount, "");
  EXPECT_EQ(sparse.toJson()["status"], "");
  EXPECT_EQ(sparse.toJson().size(), 6u);

  // Missing or null is accepted, a wrong type throws: the number 9.99 is not turned into "9.99",
  // and an array in place of the record is refused too.
  EXPECT_THROW(Transaction::fromJson({{"amount", 9.99}}), RecordTypeError);
  EXPECT_THROW(Transaction::fromJson(nlohmann::json::array()), RecordTypeError);
}

class OskelTransactionsTest : public OskelWorkspaceTest {
 protected:
  // The hook of the 401 test holds a reference to a local of its test body, so it is cleared
  // before anything else in the teardown.
  void TearDown() override {
    MyAPI::hooks().session.refreshToken = nullptr;
    OskelWorkspaceTest::TearDown();
  }
  static nlohmann::json payment(const std::string& id) {
    return {{"id", id},          {"amount", "4.99"},           {"currency", "USD"},
            {"type", "renewal"}, {"date_added", "2026-09-02"}, {"status", "completed"}};
  }
  DataOrFailure<std::vector<Transaction>> history() {
    auto reading = TransactionsApi::getTransactionHistory();
    await(reading);
    return reading.get();
  }
  void openPage() {
    tester->setSize({400, 720});
    tester->pumpWidget(Navigator({.routes = {{"/", [](BuildContext&, const RouteSettings&) {
                                                return MakeOskelTransactionsPage();
                                              }}}}));
  }
  size_t reads() { return backend->requests("GET", "/transactions/history").size(); }
};

TEST_F(OskelTransactionsTest, TheCallAnswersTheListOrAFailure) {
  backend->on("GET", "/transactions/history",
              FakeResponse::success(nlohmann::json::array({payment("tx-1"), payment("tx-2")})));
  auto answer = history();
  ASSERT_TRUE(answer.isSuccess());
  EXPECT_EQ(answer.value()->size(), 2u);
  EXPECT_EQ(backend->requests("GET", "/transactions/history")[0].bearer(), MyAPI::_accessToken());

  // The HTTP status is 200 here: the body's own status marks the refusal, and its message becomes
  // the failure's text.
  backend->on("GET", "/transactions/history",
              FakeResponse::json(200, {{"status", "error"}, {"message", "Try later"}}));
  answer = history();
  ASSERT_FALSE(answer.isSuccess());
  EXPECT_EQ(answer.message()->describe(), "Try later");

  // A field of another type fails the whole list with the error's text.
  backend->on("GET", "/transactions/history",
              FakeResponse::success(nlohmann::json::array({{{"amount", 9.99}}})));
  answer = history();
  ASSERT_FALSE(answer.isSuccess());
  EXPECT_NE(answer.message()->describe().find("amount"), std::string::npos);
}

TEST_F(OskelTransactionsTest, A401RefreshesOnceAndASecond401Fails) {
  int refreshes = 0;
  MyAPI::hooks().session.refreshToken = [&](std::function<bool()>) {
    ++refreshes;
    return readyTask(RefreshOutcome{.success = true, .outcome = TokenRefreshOutcome::refreshed});
  };
  // The answers are given out in order: 401 to the first request, the list to the one repeated
  // after the refresh.
  backend->onSequence("GET", "/transactions/history",
                      {FakeResponse::refusal(401, "expired"),
                       FakeResponse::success(nlohmann::json::array({payment("tx-1")}))});
  auto answer = history();
  ASSERT_TRUE(answer.isSuccess());
  EXPECT_EQ(answer.value()->size(), 1u);
  EXPECT_EQ(refreshes, 1);

  backend->on("GET", "/transactions/history", FakeResponse::refusal(401, "expired"));
  answer = history();
  ASSERT_FALSE(answer.isSuccess());
  EXPECT_EQ(answer.message()->display(), tr("401_unauthorized_invalid_or_expired_token"))
      << "a second 401 is told like any other status";
  EXPECT_EQ(refreshes, 2) << "one refresh per call";
  // Two calls of two requests each: 401 then the list, 401 then 401.
  EXPECT_EQ(reads(), 4u);
}

TEST_F(OskelTransactionsTest, ThePageShowsRowsEmptyAndUnavailableReadingOncePerVisit) {
  backend->on("GET", "/transactions/history",
              FakeResponse::success(
                  nlohmann::json::array({payment("tx-1"), {{"id", "tx-2"}, {"amount", "59.99"}}})));
  openPage();
  EXPECT_TRUE(shows("transactions-loading"));
  ASSERT_TRUE(settleUntil([&] { return shows("transactions-row-1"); }));
  EXPECT_EQ(tester->textOf(Key("transactions-title-0")), "4.99 USD");
  EXPECT_EQ(tester->textOf(Key("transactions-subtitle-0")), "2026-09-02\nrenewal · completed");
  // The title is amount, space, currency, so a missing currency leaves "59.99 " with its trailing
  // space. The subtitle likewise keeps its line break and dot around an empty date, type and
  // status.
  EXPECT_EQ(tester->textOf(Key("transactions-title-1")), "59.99 ");
  EXPECT_EQ(tester->textOf(Key("transactions-subtitle-1")), "\n · ");
  // A row's accessible name says its texts once.
  std::vector<std::string> rows;
  // Only the first payment has a currency, so the search for USD must find one node in the whole
  // tree. A second hit would mean that the texts inside the row are announced besides the row.
  std::function<void(const SemanticsNode&)> walk = [&](const SemanticsNode& n) {
    if (n.data.label.find("USD") != std::string::npos) rows.push_back(n.data.label);
    for (const auto& c : n.children) walk(c);
  };
  walk(collectSemantics(tester->view()));
  EXPECT_EQ(rows, std::vector<std::string>{"4.99 USD, 2026-09-02\nrenewal · completed"});
  EXPECT_TRUE(tester->exists(byText(tr("oskel_prompt_payments"))));
  pump();
  EXPECT_EQ(reads(), 1u) << "staying on the page reads nothing more";

  backend->on("GET", "/transactions/history", FakeResponse::success(nlohmann::json::array()));
  // The empty box takes the page out of the tree, so the next openPage() mounts a new one and
  // counts as a visit.
  tester->pumpWidget(SizedBox(0, 0));
  openPage();
  ASSERT_TRUE(settleUntil([&] { return shows("transactions-empty"); }));
  EXPECT_EQ(tester->textOf(Key("transactions-empty")), tr("oskel_no_transactions"));
  EXPECT_EQ(reads(), 2u) << "a new visit reads again";

  backend->on("GET", "/transactions/history", FakeResponse::refusal(500, "down"));
  tester->pumpWidget(SizedBox(0, 0));
  openPage();
  ASSERT_TRUE(settleUntil([&] { return shows("transactions-unavailable"); }));
  // The page shows its own wording, not the server's "down".
  EXPECT_EQ(tester->textOf(Key("transactions-unavailable")), tr("oskel_unavailable"));
}

TEST_F(OskelTransactionsTest, AThousandPaymentsBuildTheRowsInViewEachWithItsPlaceAmongThePayments) {
  nlohmann::json all = nlohmann::json::array();
  for (int i = 0; i < 1000; ++i) all.push_back(payment("tx-" + std::to_string(i)));
  backend->on("GET", "/transactions/history", FakeResponse::success(all));
  openPage();
  ASSERT_TRUE(settleUntil([&] { return shows("transactions-row-0"); }));
  EXPECT_LT(tester->count(byKeyPrefix("transactions-row-")), 30u);
  // One row a payment: the dividers between them are no rows of their own.
  const auto places = listRowPlaces(*tester);
  ASSERT_FALSE(places.empty());
  // Places count from 1 while keys count from 0, so row-0 is 1 of 1000 and row-999 is 1000 of
  // 1000. Dividers counted as rows would make the total 1999.
  EXPECT_EQ(places.front(), (std::pair<int, int>{1, 1000}));
  EXPECT_TRUE(scrollListToEnd(*tester, Key("transactions-list"),
                              [&] { return shows("transactions-row-999"); }));
  EXPECT_EQ(listRowPlaces(*tester).back(), (std::pair<int, int>{1000, 1000}));
}

TEST_F(OskelTransactionsTest, AnAnswerArrivingAfterAnAccountSwitchIsDropped) {
  backend->on("GET", "/transactions/history",
              FakeResponse::success(nlohmann::json::array({payment("tx-1")}))
                  .after(std::chrono::milliseconds(300)));
  openPage();
  // The switch has to come after the request has reached the backend, so that the delayed answer
  // belongs to the first account.
  ASSERT_TRUE(settleUntil([&] { return reads() == 1; }));
  signIn("C-2");
  ASSERT_TRUE(settleUntil([&] { return shows("transactions-unavailable"); }));
  EXPECT_FALSE(shows("transactions-row-0"));
}

}  // namespace
}  // namespace quelvo::testing
