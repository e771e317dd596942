// The checkout recovery view on the fake clock with scripted reads of the unpaid orders: the
// empty answer checked again after 12 s, manual refreshes, failures, orders and account switches.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "testing/widget_tester.h"
#include "widgets/checkout/checkout_recovery_view.h"

namespace quelvo::testing {
namespace {

using Orders = DataOrFailure<std::vector<PendingOrder>>;

// The log and the switchboard of the scripted reads. Both lists grow together, so index i in
// `reads` holds the arguments of the read that `pending[i]` answers.
struct RecoveryScript {
  std::vector<PendingOrdersArgs> reads;
  std::deque<Completer<Orders>> pending;
};
// The state is static because the view takes a plain function as its reader. It outlives a single
// test, so the fixture clears it before and after each one.
RecoveryScript& recoveryScript() {
  static RecoveryScript script;
  return script;
}
// Notes the arguments and hands out a future that stays open until the test completes it through
// answer(). That lets a test look at the view, or move the clock, while a read is still running.
Task<Orders> scriptedRead(PendingOrdersArgs args) {
  recoveryScript().reads.push_back(args);
  recoveryScript().pending.emplace_back();
  return recoveryScript().pending.back().future();
}

class CheckoutRecoveryTest : public ::testing::Test {
 protected:
  CheckoutRecoveryTest() { recoveryScript() = {}; }
  // Replacing the view with an empty box takes it down while the clock and the script still exist.
  // Only then are the completers it may be waiting on dropped.
  ~CheckoutRecoveryTest() override {
    t.pumpWidget(SizedBox(0, 0));
    recoveryScript() = {};
  }
  void show(bool autoRecheck, bool withContinue = true) {
    // The account scope is captured here, once per view. Raising the account revision afterwards
    // leaves the view with an outdated scope.
    CheckoutRecoveryViewOptions o{.accountScope = MyAPI::captureAccountRequestScope(),
                                  .isCurrent = [] { return true; },
                                  .onBack = [this] { ++backs; },
                                  .autoRecheck = autoRecheck,
                                  .read = scriptedRead};
    if (withContinue) o.onContinue = [this](PendingOrder order) { continued.push_back(order); };
    t.pumpWidget(MakeCheckoutRecoveryView(std::move(o)));
    t.pump();
    t.pump();
  }
  void answer(size_t i, Orders orders) {
    // `at` throws if that read was never started, so a wrong index fails loudly. The pumps
    // afterwards let the answer reach the view before the test looks at it.
    recoveryScript().pending.at(i).complete(std::move(orders));
    t.pump();
    t.pump();
  }
  static Orders none() { return Orders::data({}); }
  static Orders one(const std::string& invoice) {
    PendingOrder order;
    order.invoiceId = invoice;
    order.location = "Germany · Berlin";
    order.amount = "4.99";
    order.currency = "USD";
    return Orders::data({order});
  }
  std::string emptyText() const { return t.textOf(byKey(Key("checkout-recovery-empty"))); }
  bool shown(const std::string& key) const { return t.exists(byKey(Key(key))); }
  size_t reads() const { return recoveryScript().reads.size(); }

  // Has to stay above the tester, which takes its address: members are built in this order and
  // destroyed in reverse.
  ScopedFakeScheduler clock;
  WidgetTester t{&clock};
  int backs = 0;
  std::vector<PendingOrder> continued;
};

TEST_F(CheckoutRecoveryTest, AnEmptyAnswerIsCheckedAgainAfterTwelveSecondsBeforeGoingBack) {
  show(true);
  ASSERT_EQ(reads(), 1u);
  EXPECT_FALSE(recoveryScript().reads[0].retryAuth);
  EXPECT_EQ(recoveryScript().reads[0].expectedAccountRevision,
            MyAPI::captureAccountRequestScope().expectedAccountRevision());
  answer(0, none());
  // The first empty answer is not final yet, so the view says it is checking and offers no way
  // back.
  EXPECT_EQ(emptyText(), tr("checkout_recovery_checking"));
  EXPECT_FALSE(shown("checkout-recovery-back"));
  // 11 s and then 1 s bracket the 12 s wait: nothing may be read before it is over, and exactly
  // one read follows when it is.
  t.pump(std::chrono::seconds(11));
  EXPECT_EQ(reads(), 1u);
  t.pump(std::chrono::seconds(1));
  ASSERT_EQ(reads(), 2u) << "read again after 12 s";
  answer(1, none());
  EXPECT_EQ(emptyText(), tr("checkout_recovery_none"));
  ASSERT_TRUE(shown("checkout-recovery-back"));
  t.tap(byKey(Key("checkout-recovery-back")));
  EXPECT_EQ(backs, 1);
  t.pump(std::chrono::seconds(30));
  EXPECT_EQ(reads(), 2u) << "nothing armed once settled";
}

TEST_F(CheckoutRecoveryTest, AnEarlyManualRefreshKeepsWaitingAndRestartsTheTimer) {
  show(true);
  answer(0, none());
  t.pump(std::chrono::seconds(5));
  t.tap(byKey(Key("checkout-recovery-refresh")));
  t.pump();
  ASSERT_EQ(reads(), 2u);
  // Read 1 has not been answered yet, so this second tap must not start another one.
  t.tap(byKey(Key("checkout-recovery-refresh")));
  t.pump();
  EXPECT_EQ(reads(), 2u) << "no second read while one runs";
  answer(1, none());
  EXPECT_EQ(emptyText(), tr("checkout_recovery_checking")) << "stage 1 is kept";
  // By now 5 + 11 = 16 s have passed since the first empty answer. The old timer would have fired
  // at 12 s, so the unchanged count proves that it was replaced.
  t.pump(std::chrono::seconds(11));
  EXPECT_EQ(reads(), 2u) << "the wait starts again from the manual read";
  t.pump(std::chrono::seconds(1));
  EXPECT_EQ(reads(), 3u);
}

TEST_F(CheckoutRecoveryTest, WithoutRecheckTheFirstEmptyReadIsFinal) {
  show(false);
  answer(0, none());
  EXPECT_EQ(emptyText(), tr("checkout_recovery_none"));
  EXPECT_TRUE(shown("checkout-recovery-back"));
  t.pump(std::chrono::seconds(30));
  EXPECT_EQ(reads(), 1u);
}

TEST_F(CheckoutRecoveryTest, FailuresAndOrdersResetTheStage) {
  show(true);
  // A failed read says nothing about orders, so it offers neither the way back nor an automatic
  // retry. The user has to refresh.
  answer(0, Orders::expected(UserText::of("offline")));
  EXPECT_TRUE(shown("checkout-recovery-failed"));
  EXPECT_FALSE(shown("checkout-recovery-back"));
  t.pump(std::chrono::seconds(30));
  EXPECT_EQ(reads(), 1u) << "a failure arms nothing";

  // Empty, then an order at the automatic read: listed, stage reset, no way back.
  t.tap(byKey(Key("checkout-recovery-refresh")));
  t.pump();
  answer(1, none());
  // The wait after the empty answer runs out and starts read 2, which finds the order.
  t.pump(std::chrono::seconds(12));
  answer(2, one("inv-7"));
  EXPECT_TRUE(shown("checkout-recovery-order-inv-7"));
  EXPECT_FALSE(shown("checkout-recovery-back"));
  t.tap(byKey(Key("checkout-recovery-pay-inv-7")));
  ASSERT_EQ(continued.size(), 1u);
  EXPECT_EQ(continued[0].invoiceId, "inv-7");
  // Empty again: a new series, so it waits again.
  t.tap(byKey(Key("checkout-recovery-refresh")));
  t.pump();
  answer(3, none());
  // Had the stage survived the order, this empty answer would be the second in a row and would
  // already show the final text.
  EXPECT_EQ(emptyText(), tr("checkout_recovery_checking"));
}

TEST_F(CheckoutRecoveryTest, WithoutContinueOrdersHaveNoButton) {
  show(false, false);
  answer(0, one("inv-9"));
  EXPECT_TRUE(shown("checkout-recovery-order-inv-9"));
  // The order is still listed without a continue callback; just its pay button is missing.
  EXPECT_FALSE(shown("checkout-recovery-pay-inv-9"));
}

TEST_F(CheckoutRecoveryTest, AnAccountSwitchDropsTheReadInFlight) {
  show(true);
  // The revision changes while read 0 is still open, so its answer belongs to the previous
  // account.
  MyAPI::_raiseAccountRevision();
  t.pump();
  EXPECT_EQ(t.textOf(byKey(Key("checkout-recovery-hint"))), tr("promo_account_changed"));
  // The late answer does contain an order, and it must not appear. Refreshing is disabled too, so
  // this view cannot read again for the new account.
  answer(0, one("inv-1"));
  EXPECT_FALSE(shown("checkout-recovery-order-inv-1"));
  EXPECT_FALSE(t.isEnabled(byKey(Key("checkout-recovery-refresh"))));
}

}  // namespace
}  // namespace quelvo::testing
