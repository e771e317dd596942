// The actions on one subscription: one at a time, nothing for an unchanged quantity, the cancel
// dialog and its help offer, resume, pay again with a browser that fails, a vanished service and
// an account that changes under a request.
#include <gtest/gtest.h>

#include "pages/home/connection_check_opener.h"
#include "pages/recurring_subscription_page/recurring_subscription_page.h"
#include "recurring_page/recurring_page_fixture.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;
using nlohmann::json;

// Holds the arguments of each support page opened. It is a function-local static so that the
// captureless page builder can reach it, which also means it outlives a test and has to be cleared
// in SetUp and before each case.
std::vector<SupportPageArgs>& recurringSupportOpened() {
  static std::vector<SupportPageArgs> opened;
  return opened;
}

// Calls the page state's actions directly instead of tapping buttons, then checks both what the
// page shows and which requests reached the backend.
class RecurringActionsTest : public RecurringPageTest {
 public:
  void SetUp() override {
    RecurringPageTest::SetUp();
    // The seams are global, so they are reset before and after each test; otherwise a replaced
    // cancel dialog would answer in the next one.
    RecurringSubscriptionSeams::resetForTest();
    recurringSupportOpened().clear();
  }
  void TearDown() override {
    RecurringSubscriptionSeams::resetForTest();
    RecurringPageTest::TearDown();
  }
  // Opens the page with one subscription and answers its record.
  RecurringSubscription openWith(json subscription) {
    // The list must be in place before the page opens and reads it. The returned copy is the
    // record as the page parsed it, which is what the actions take.
    setSubscriptions(json::array({subscription}));
    open();
    EXPECT_TRUE(loaded());
    tester->pumpAndSettle();
    return state()._subscriptions.at(0);
  }
  // Counts the requests recorded since the last clearRequests, so a test that repeats a path has
  // to clear between rounds.
  size_t posts(const std::string& path) { return backend->requests("POST", path).size(); }
};

TEST_F(RecurringActionsTest, ASecondActionWhileOneRunsSendsNothing) {
  const auto s = openWith(recurringSubscription(21, "cancelled", {{"can_resume", true}}));
  backend->on("POST", "/subscriptions/recurring/21/resume", [](const fakes::FakeRequest&) {
    auto answer = FakeResponse::success({{"status", "resumed"}});
    // Keeps the first resume in flight long enough for a second action to be tried against it.
    answer.delay = 200ms;
    return answer;
  });
  spawn(state()._resume(s), "first");
  ASSERT_TRUE(until([&] { return state()._busyId == 21; }));
  // Taken once the first action is running, so a later change could only come from the second.
  const int64_t generation = state()._actionGeneration;
  EXPECT_TRUE(shown("recurring-busy-21"));
  auto second = state()._cancel(s);
  // The refused action is finished as soon as it is called, without a wait, and leaves the
  // generation alone. The running resume is not disturbed and still reports its result.
  EXPECT_TRUE(second.done());
  EXPECT_EQ(state()._actionGeneration, generation);
  ASSERT_TRUE(until([&] { return state()._message.has_value(); }));
  EXPECT_EQ(*state()._message, tr("recurring_resumed_message"));
  EXPECT_EQ(posts("/subscriptions/recurring/21/resume"), 1u);
  EXPECT_EQ(posts("/subscriptions/recurring/21/cancel"), 0u);
  EXPECT_FALSE(state()._busyId.has_value());
}

TEST_F(RecurringActionsTest, AnUnchangedQuantitySendsNothingButStopsPolls) {
  const auto s = openWith(recurringSubscription(22, "pending", {{"can_change_quantity", true}}));
  const int64_t generation = state()._actionGeneration;
  auto applying = state()._applyQuantity(s);
  EXPECT_TRUE(applying.done());
  // No request is sent, yet the generation goes up by one, and that is the part that stops the
  // polls. An action refused because another is running leaves it unchanged.
  EXPECT_EQ(state()._actionGeneration, generation + 1);
  EXPECT_EQ(posts("/subscriptions/recurring/22/quantity"), 0u);
}

TEST_F(RecurringActionsTest, TheCancelDialogsAnswers) {
  // The cancels field is the number of cancel requests expected, and support tells whether the
  // support page should open.
  struct Case {
    const char* name;
    std::optional<CancelChoice> choice;
    size_t cancels;
    bool support;
  };
  // No choice means the dialog was closed and the subscription kept. A wish for help wins over the
  // reason: "slow" with help opens support and cancels nothing. Only a reason without help sends
  // the request.
  const Case cases[] = {
      {"kept", std::nullopt, 0, false},
      {"slow, with help", CancelChoice{.reason = "slow", .wantsHelp = true}, 0, true},
      {"cancelled", CancelChoice{.reason = "too_expensive", .comment = " x "}, 1, false},
  };
  pages().add<SupportPageArgs>(kSupportPageRoute, [](const SupportPageArgs& args) {
    recurringSupportOpened().push_back(args);
    return Widget(SizedBox(10, 10));
  });
  // Static, so the captureless dialog replacement can read it and each case can change the answer
  // without replacing the seam again.
  static std::optional<CancelChoice> answer;
  recurringSubscriptionSeams().showCancelReasonDialog.replace(
      [](BuildContext*, CancelReasonDialogArgs) { return readyTask(answer); });
  backend->on("POST", "/subscriptions/recurring/23/cancel",
              FakeResponse::success(recurringSubscription(23, "active")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.choice;
    recurringSupportOpened().clear();
    const auto s = openWith(recurringSubscription(23, "active", {{"can_cancel", true}}));
    auto cancelling = state()._cancel(s);
    // Either event ends the wait, because the action need not have finished while the support page
    // is open.
    ASSERT_TRUE(until([&] { return cancelling.done() || !recurringSupportOpened().empty(); }));
    EXPECT_EQ(posts("/subscriptions/recurring/23/cancel"), c.cancels);
    EXPECT_EQ(recurringSupportOpened().size(), c.support ? 1u : 0u);
    if (c.support) {
      EXPECT_EQ(recurringSupportOpened()[0].category, SupportCategory::connection);
      // Support receives the translated reason inside the prefilled text, while the cancel request
      // in the last case carries the bare code, "too_expensive".
      EXPECT_NE(recurringSupportOpened()[0].prefilledText.find(tr("recurring_cancel_reason_slow")),
                std::string::npos);
      EXPECT_EQ(navigatorOf(*home)->current()->name(), "Retention Support");
    }
    if (c.cancels > 0) {
      // Index 0 is this case's own request because the previous case ended by clearing the record.
      const json body = backend->requests("POST", "/subscriptions/recurring/23/cancel")[0].json();
      EXPECT_EQ(body.value("reason", ""), "too_expensive") << body.dump();
      ASSERT_TRUE(until([&] { return state()._message.has_value(); }));
      EXPECT_EQ(*state()._message, tr("recurring_canceled_message"));
    }
    // The page is closed and settled before the requests are cleared, so anything sent while it
    // closes is not counted in the next case.
    navigatorOf(*home)->popUntilFirst();
    tester->pumpAndSettle();
    backend->clearRequests();
  }
}

TEST_F(RecurringActionsTest, TheRetentionCheckMayAdviseAnotherLocation) {
  static std::vector<ConnectionCheckPageArgs> checks;
  // The list is static and would keep its entries if the test were repeated in the same process.
  checks.clear();
  pages().add<ConnectionCheckPageArgs>(kRetentionConnectionCheckRoute,
                                       [](const ConnectionCheckPageArgs& args) {
                                         checks.push_back(args);
                                         return Widget(SizedBox(10, 10));
                                       });
  recurringSubscriptionSeams().showCancelReasonDialog.replace(
      [](BuildContext*, CancelReasonDialogArgs) {
        // The optional is spelled out so that the task carries the type the dialog returns and not
        // a bare CancelChoice.
        return readyTask(
            std::optional<CancelChoice>(CancelChoice{.reason = "slow", .wantsCheck = true}));
      });
  const auto s = openWith(recurringSubscription(24, "active", {{"can_cancel", true}}));
  auto cancelling = state()._cancel(s);
  ASSERT_TRUE(until([&] { return !checks.empty(); }));
  // The check opened from the cancel dialog may offer another location, but it does not claim a
  // failed connection, has no advice callback and does not start the automatic fix.
  EXPECT_TRUE(checks[0].locationChangeOffered);
  EXPECT_FALSE(checks[0].connectFailed);
  EXPECT_FALSE(checks[0].onAdvice);
  EXPECT_FALSE(checks[0].openAutofix);
  // Choosing the check puts the cancellation aside, so the subscription is untouched.
  EXPECT_EQ(posts("/subscriptions/recurring/24/cancel"), 0u);
  navigatorOf(*home)->popUntilFirst();
  tester->pumpAndSettle();
}

TEST_F(RecurringActionsTest, AResumeAwaitingApprovalWithoutAPageSaysResumed) {
  const auto s = openWith(recurringSubscription(24, "cancelled", {{"can_resume", true}}));
  // The status asks for approval but the address is empty, so there is nothing to open. The page
  // then reports the resume as done and launches no browser.
  backend->on("POST", "/subscriptions/recurring/24/resume",
              FakeResponse::success({{"status", "pending_approval"}, {"approve_url", ""}}));
  auto resuming = state()._resume(s);
  ASSERT_TRUE(until([&] { return resuming.done(); }));
  ASSERT_TRUE(state()._message);
  EXPECT_EQ(*state()._message, tr("recurring_resumed_message"));
  EXPECT_TRUE(platform.urls->launched.empty());
}

TEST_F(RecurringActionsTest, PayAgainWhoseBrowserFailsSaysSoPlainlyAndDoesNotPoll) {
  const auto s = openWith(recurringSubscription(25, "pending"));
  backend->on("POST", "/subscriptions/recurring/25/checkout",
              FakeResponse::success({{"payment_url", "https://pay.example/25"}}));
  // The general answer is false and the per-mode answers are emptied before the call, so the
  // attempt to open the payment page fails.
  platform.urls->answer = false;
  platform.urls->modeAnswers.clear();
  auto paying = state()._payAgain(s);
  ASSERT_TRUE(until([&] { return paying.done(); }));
  ASSERT_TRUE(state()._message);
  EXPECT_EQ(*state()._message, tr("unexpected_error"));
  // The text is the general error, but it is not flagged as one: it is shown as a notice with its
  // own record, which is why a NoticeImpression is in the tree.
  EXPECT_FALSE(state()._messageIsError);
  EXPECT_TRUE(state()._noticeRecord.has_value());
  // With no payment page opened there is no result to wait for, so no poll is started.
  EXPECT_TRUE(state()._pollTokens.empty());
  EXPECT_TRUE(tester->exists(byTypeName("NoticeImpression")));
}

TEST_F(RecurringActionsTest, AVanishedServiceIsNotOpened) {
  // The record lists service 1485, but the page cannot find such a service. The message names the
  // id and the settings page is not opened.
  const auto s = openWith(recurringSubscription(26, "active", {{"service_ids", {1485}}}));
  auto opening = state()._openService(s, 1485);
  ASSERT_TRUE(until([&] { return opening.done(); }));
  ASSERT_TRUE(state()._message);
  EXPECT_EQ(*state()._message, tr("recurring_service_unavailable", {{"id", "1485"}}));
  EXPECT_FALSE(tester->exists(byTypeName("ServerSettingsPage")));
}

TEST_F(RecurringActionsTest, AnAccountSwitchDuringARequestEndsItSilently) {
  const auto s = openWith(recurringSubscription(27, "cancelled", {{"can_resume", true}}));
  backend->on("POST", "/subscriptions/recurring/27/resume", [](const fakes::FakeRequest&) {
    auto answer = FakeResponse::success({{"status", "resumed"}});
    answer.delay = 200ms;
    return answer;
  });
  const int before = reads();
  auto resuming = state()._resume(s);
  // The account must change after the request has reached the backend and before its 200 ms delay
  // runs out. Any earlier and the request would not yet be under way.
  ASSERT_TRUE(arrived("/subscriptions/recurring/27/resume"));
  MyAPI::_raiseAccountRevision();
  ASSERT_TRUE(until([&] { return resuming.done(); }));
  // The late success belongs to the earlier account, so it leaves no message and causes no new
  // read of the list.
  EXPECT_FALSE(state()._message.has_value());
  EXPECT_EQ(reads(), before);
}

}  // namespace
}  // namespace quelvo::testing
