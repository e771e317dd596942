// The bubbles and action cards: the status area of each state, the rejected message, the uncertain
// notices' numbers, the card texts and the pay button.
#include "features/oskel/oskel_review_details.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "oskel/oskel_workspace_fixture.h"
#include "services/my_vpn/stores/active_services_cache.h"

namespace quelvo::testing {
namespace {

// Builds a card that is valid for an hour on the scheduler's clock, so a pending one shows its
// buttons unless a test moves its expiry into the past. The id is also part of the title and of
// the widget keys the tests look up.
OskelAction oskelCard(std::string id, std::string kind, std::string status, bool confirm = false) {
  OskelAction a;
  a.id = std::move(id);
  a.kind = std::move(kind);
  a.title = "Title " + a.id;
  a.status = std::move(status);
  a.requiresConfirmation = confirm;
  a.expiresAt = scheduler().wallNow() + std::chrono::hours(1);
  return a;
}

class OskelCardsTest : public OskelWorkspaceTest {
 protected:
  // The count of refresh requests is static and would carry over into the next test, so it is
  // reset here.
  void TearDown() override {
    ActiveServicesCacheService::resetForTest();
    OskelWorkspaceTest::TearDown();
  }
  // Replaces the whole conversation with one assistant message holding these cards. The list is
  // written directly, so listeners have to be notified by hand before the pump or the panel would
  // keep its old content.
  void reply(std::vector<OskelAction> actions) {
    OskelMessage m;
    m.id = "m-1";
    m.role = "assistant";
    m.text = "Here is what I can do for you:";
    m.actions = std::move(actions);
    oskel().messages = {m};
    oskel().notifyListeners();
    tester->pumpAndSettle();
  }
  std::string label(const std::string& key) { return tester->textOf(Key(key)); }
};

TEST_F(OskelCardsTest, EachStateShowsItsButtonsOrItsStatus) {
  mount();
  open();
  // Its status stays pending and only the time has passed, by one second. Losing the buttons is
  // therefore due to the expiry alone.
  OskelAction expired = oskelCard("expired", "order_create", "pending", true);
  expired.expiresAt = scheduler().wallNow() - std::chrono::seconds(1);
  OskelAction switched = oskelCard("switched", "app_set_protocol", "completed");
  switched.parameters = {{"protocol", "vless"}};
  // All states stand in one message, so the checks also show that a card's buttons do not depend
  // on its neighbours. Each widget key ends with the card's id.
  reply({switched, oskelCard("confirm", "order_create", "pending", true),
         oskelCard("connect", "app_vpn_connect", "pending"),
         oskelCard("disconnect", "app_vpn_disconnect", "pending"),
         oskelCard("protocol", "app_set_protocol", "pending"),
         oskelCard("screen", "app_open_screen", "pending"), expired,
         oskelCard("failed-connect", "app_vpn_connect", "failed"),
         oskelCard("failed-disconnect", "app_vpn_disconnect", "failed"),
         oskelCard("failed-order", "order_create", "failed"),
         oskelCard("done", "order_create", "completed")});

  struct Row {
    std::string id, primary;
    bool cancel;
  };
  // Only the card that requires confirmation gets a cancel button next to its main one. While a
  // card has buttons it has no status line.
  for (const Row& r :
       {Row{"confirm", "oskel_confirm", true}, Row{"connect", "oskel_connect", false},
        Row{"disconnect", "oskel_disconnect", false}, Row{"protocol", "oskel_set_protocol", false},
        Row{"screen", "oskel_open", false}}) {
    SCOPED_TRACE(r.id);
    EXPECT_TRUE(tester->exists(byText(tr(r.primary))));
    EXPECT_TRUE(shows("oskel-action-" + r.id));
    EXPECT_EQ(shows("oskel-cancel-" + r.id), r.cancel);
    EXPECT_FALSE(shows("oskel-status-" + r.id));
  }
  EXPECT_EQ(label("oskel-status-expired"), tr("oskel_status_expired"));
  EXPECT_FALSE(shows("oskel-action-expired"));
  // A failed connect offers both a retry and the automatic help, a failed disconnect only the
  // retry. A failed order has neither and shows just its status, so it cannot be repeated from the
  // card.
  EXPECT_TRUE(shows("oskel-retry-failed-connect"));
  EXPECT_TRUE(shows("oskel-autofix-failed-connect"));
  EXPECT_TRUE(shows("oskel-retry-failed-disconnect"));
  EXPECT_FALSE(shows("oskel-autofix-failed-disconnect"));
  EXPECT_EQ(label("oskel-status-failed-order"), tr("oskel_status_failed"));
  EXPECT_FALSE(shows("oskel-retry-failed-order"));
  EXPECT_EQ(label("oskel-status-done"), tr("oskel_status_completed"));
  // A finished switch says the VPN is up over the new protocol, not only "done".
  EXPECT_EQ(label("oskel-status-switched"),
            tr("oskel_set_protocol_done",
               {{"protocol", std::string(displayLabel(VPNProtocolType::vless))}}));

  // While busy every card button is disabled; the help button also while checking.
  oskel().busy = true;
  oskel().notifyListeners();
  tester->pumpAndSettle();
  EXPECT_FALSE(tester->isEnabled(Key("oskel-action-confirm")));
  EXPECT_FALSE(tester->isEnabled(Key("oskel-cancel-confirm")));
  EXPECT_FALSE(tester->isEnabled(Key("oskel-retry-failed-connect")));
  // Busy is switched off before checking is switched on, so the two flags are tested apart: the
  // retry comes back while the help button stays off.
  oskel().busy = false;
  state()._checkingConnection = true;
  oskel().notifyListeners();
  tester->pumpAndSettle();
  EXPECT_TRUE(tester->isEnabled(Key("oskel-retry-failed-connect")));
  EXPECT_FALSE(tester->isEnabled(Key("oskel-autofix-failed-connect")));
  state()._checkingConnection = false;
}

TEST_F(OskelCardsTest, ARejectedActionAppendsTheBackendsTrimmedMessageOnly) {
  mount();
  struct Case {
    nlohmann::json result;
    std::string text;
  };
  const std::string failed = tr("oskel_status_failed");
  // The message is added only when the error code is the rejection, and then without its outer
  // spaces. A blank message, another code or a number in place of text leaves the plain status,
  // with no dangling colon.
  for (const Case& c :
       {Case{{{"error_code", "assistant_action_rejected"}, {"message", " no funds "}},
             failed + ": no funds"},
        Case{{{"error_code", "assistant_action_rejected"}, {"message", "   "}}, failed},
        Case{{{"error_code", "other"}, {"message", "no funds"}}, failed},
        Case{{{"error_code", "assistant_action_rejected"}, {"message", 3}}, failed}}) {
    SCOPED_TRACE(c.result.dump());
    OskelAction a = oskelCard("x", "order_create", "failed");
    a.result = c.result;
    EXPECT_EQ(state()._statusText(a), c.text);
  }
  // A pending action reaches the status line only once expired.
  EXPECT_EQ(state()._statusText(oskelCard("p", "order_create", "pending")),
            tr("oskel_status_expired"));
}

TEST_F(OskelCardsTest, UncertainActionsAreNumberedFromOneAgainAfterAnAccountChange) {
  mount();
  open();
  // Marks both actions as uncertain under the current account revision. The revision is read at
  // each call, so calling this again after a sign-in ties the marks to the new account.
  const auto uncertain = [&] {
    oskel().uncertainActionIds = {"u-1", "u-2"};
    oskel().uncertainRevisions = {{"u-1", MyAPI::accountRevision().value()},
                                  {"u-2", MyAPI::accountRevision().value()}};
    reply({oskelCard("u-1", "order_create", "pending", true),
           oskelCard("u-2", "order_renew", "pending", true)});
  };
  uncertain();
  EXPECT_EQ(label("oskel-uncertain-u-1"), tr("oskel_check_status"));
  EXPECT_FALSE(shows("oskel-action-u-1")) << "the warning replaces the buttons";
  // Numbers are handed out from 1 in the order of the cards and kept by action id.
  EXPECT_EQ(state()._noticeIds, (std::map<std::string, int64_t>{{"u-1", 1}, {"u-2", 2}}));

  signIn("C-2");
  tester->pumpAndSettle();
  // The same ids return under another account. Had the numbering gone on from before, they would
  // be 3 and 4.
  uncertain();
  EXPECT_EQ(state()._noticeIds.at("u-1"), 1);
  EXPECT_EQ(state()._noticeIds.at("u-2"), 2);
}

TEST_F(OskelCardsTest, CardTextsFallBackOnlyWhenBlankAndThePayLabelNamesAKnownMethod) {
  OskelAction p = oskelCard("p", "app_set_protocol", "pending");
  p.parameters = {{"protocol", "vlessXhttp"}};
  const std::string name = std::string(displayLabel(VPNProtocolType::vlessXhttp));
  // A title that came with the action is used as it is.
  EXPECT_EQ(oskelCardTitle(p), "Title p");
  // Spaces alone count as blank, so the title is made from the protocol's display name. The
  // description was never set and falls back the same way.
  p.title = "  ";
  EXPECT_EQ(oskelCardTitle(p), tr("oskel_set_protocol_title", {{"protocol", name}}));
  EXPECT_EQ(oskelCardDescription(p), tr("oskel_set_protocol_description", {{"protocol", name}}));
  // An unknown protocol has no display name to build a title from, so the two spaces are returned
  // unchanged.
  p.parameters = {{"protocol", "pigeon"}};
  EXPECT_EQ(oskelCardTitle(p), "  ") << "no protocol type: no fallback";

  OskelAction order = oskelCard("o", "order_create", "pending");
  order.parameters = {{"payment_method", "paypal"}};
  EXPECT_EQ(oskelPayLabel(order), tr("oskel_pay_with.paypal"));
  // A method without a label of its own gets the general payment text, so no raw method name
  // reaches the button.
  order.parameters = {{"payment_method", "barter"}};
  EXPECT_EQ(oskelPayLabel(order), tr("oskel_payment"));
}

TEST_F(OskelCardsTest, AConnectCardListsNoReviewLines) {
  // Its "service_id" is none of the reviewed keys, so nothing is shown under the description.
  EXPECT_TRUE(oskelReviewFields({{"service_id", "svc-7"}}, "app_vpn_connect").empty());
  EXPECT_TRUE(oskelReviewFields({{"service_id", "svc-7"}}, "app_vpn_disconnect").empty());
  // The same kind of card does list the amount. The empty results above are thus due to the key
  // and not to the kind of action.
  const auto fields =
      oskelReviewFields({{"service_id", "svc-7"}, {"amount", 3}}, "app_vpn_connect");
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].first, "amount");
}

TEST_F(OskelCardsTest, PayButtonsOpenTheBrowserAndTheOutcomeDecidesWhatFollows) {
  mount();
  open();
  // Three completed orders that differ in their link: https, plain http, and https with a user
  // name before the host. Only the first may get a pay button.
  OskelAction order = oskelCard("o-1", "order_create", "completed", true);
  order.parameters = {{"payment_method", "paypal"}};
  order.result = {{"payment_url", "https://pay.example.com/ord-1"}};
  OskelAction http = oskelCard("o-2", "order_create", "completed", true);
  http.result = {{"payment_url", "http://pay.example.com/ord-2"}};
  OskelAction user = oskelCard("o-3", "order_create", "completed", true);
  user.result = {{"payment_url", "https://me@pay.example.com/ord-3"}};
  reply({order, http, user});
  EXPECT_EQ(label("oskel-pay-o-1"), tr("oskel_pay_with.paypal"));
  EXPECT_FALSE(shows("oskel-pay-o-2"));
  EXPECT_FALSE(shows("oskel-pay-o-3"));

  // The browser took it: the services are refreshed and the panel stays.
  const int64_t refreshes = ActiveServicesCacheService::refreshRequests().value();
  tap("oskel-pay-o-1");
  // Also waits until the payment step is over, so the second tap below does not fall into the
  // first one.
  ASSERT_TRUE(settleUntil([&] {
    return ActiveServicesCacheService::refreshRequests().value() == refreshes + 1 &&
           !state()._paying;
  }));
  EXPECT_EQ(platform.urls->launched, std::vector<std::string>{"https://pay.example.com/ord-1"});
  EXPECT_TRUE(oskel().isOpen);
  EXPECT_FALSE(oskel().errorKey);

  // The browser refused: the failure shows below the list and nothing is refreshed.
  platform.urls->answer = false;
  platform.urls->modeAnswers.clear();
  tap("oskel-pay-o-1");
  // The error and the end of the payment step are awaited together; the refresh count is compared
  // only after both, when a wrong refresh would have shown.
  ASSERT_TRUE(settleUntil([&] { return oskel().errorKey.has_value() && !state()._paying; }));
  EXPECT_EQ(*oskel().errorKey, "unexpected_error");
  EXPECT_EQ(ActiveServicesCacheService::refreshRequests().value(), refreshes + 1);
}

TEST_F(OskelCardsTest, TheConfirmButtonConfirmsOnTheBackend) {
  mount();
  open();
  // Emptied so that exactly two messages are expected: the user's text and the reply with its
  // card.
  oskel().messages.clear();
  state()._composer.setText("I want to order a VPN");
  spawn(state()._send(), "send");
  ASSERT_TRUE(settleUntil([&] { return !oskel().busy && oskel().messages.size() == 2; }));
  // The backend chooses the id, so the widget keys and the confirm path below are built from the
  // reply. A reply without a card makes at() throw here.
  const std::string id = oskel().messages[1].actions.at(0).id;
  ASSERT_TRUE(shows("oskel-cancel-" + id));
  tap("oskel-action-" + id);
  // The pay button appears only once the confirmed order has come back with its link, so it marks
  // the end of the whole exchange.
  ASSERT_TRUE(settleUntil([&] { return shows("oskel-pay-" + id) && !oskel().busy; }));
  // One tap must send one confirm, since a second could order twice.
  EXPECT_EQ(backend->requests("POST", "/assistant/actions/" + id + "/confirm").size(), 1u);
  EXPECT_EQ(label("oskel-status-" + id), tr("oskel_status_completed"));
}

}  // namespace
}  // namespace quelvo::testing
