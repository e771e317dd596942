// The promo code field against a scripted quote request on the fake clock: normalising, cart
// changes while a quote runs, re-quotes and their refusals, link codes, expiry, the controller and
// disposal.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/checkout/promo_code_field.h"
#include "widgets/checkout/promo_field_theme.h"

namespace quelvo::testing {
namespace {

using Answer = DataOrFailure<PromoQuote>;

// The quote requests the field made, each answered by the test.
struct PromoScript {
  // Shares its index with the pending answers: the code at position i is the one that answer(i)
  // settles.
  std::vector<std::string> codes;
  // A deque, because adding at the end leaves references to earlier completers valid while their
  // requests are open.
  std::deque<Completer<Answer>> pending;
};
PromoScript& promoScript() {
  static PromoScript script;
  return script;
}
// Only records the code and hands out an open task, so the request stays running until the test
// answers it.
Task<Answer> scriptedQuote(std::string code) {
  promoScript().codes.push_back(code);
  promoScript().pending.emplace_back();
  return promoScript().pending.back().future();
}

// Plays the owner of the field: it holds the code, cart key and quote, and the callbacks only
// write to these members. The field sees a change at the next show(), which passes them all back
// in. A test thus alternates between changing a member or tapping, calling show(), and settling a
// request with answer().
class PromoFieldTest : public ::testing::Test {
 protected:
  // The script is static, so it is cleared at both ends to keep requests from crossing between
  // tests.
  PromoFieldTest() { promoScript() = {}; }
  ~PromoFieldTest() override { promoScript() = {}; }

  Widget field() {
    PromoCodeFieldOptions o;
    o.code = code;
    o.cartKey = cart;
    o.quote = quote;
    o.onCodeChanged = [this](const std::string& c) {
      code = c;
      codeChanges.push_back(c);
    };
    o.onQuote = [this](const std::optional<PromoQuote>& q) {
      // Also called with no value when a quote is taken back, so the counter covers clearing as
      // well as setting.
      quote = q;
      ++quoteCalls;
    };
    o.requestQuote = scriptedQuote;
    o.autoApply = autoApply;
    o.controller = &controller;
    o.onApplied = [this](const PromoApplyEvent& e) { events.push_back(e); };
    // Left unset by default, because the field reports a final refusal differently when this
    // callback exists.
    if (withDropped) o.onDropped = [this] { ++drops; };
    return Container({.width = 400.0, .child = Column({MakePromoCodeField(std::move(o))})});
  }
  void show() {
    t.pumpWidget(field());
    // The extra frames let work started by the new options run and be drawn before the test looks.
    t.pump();
    t.pump();
  }
  // The amounts agree, 1000 - 150 = 850, and the quote lasts 900 seconds, the step by which the
  // expiry test moves the clock.
  PromoQuote quoteFor(const std::string& c, const std::string& forCart) {
    PromoQuote q;
    q.code = c;
    q.cartKey = forCart;
    q.originalMinor = 1000;
    q.discountMinor = 150;
    q.totalMinor = 850;
    q.expiresAt = scheduler().wallNow() + std::chrono::seconds(900);
    return q;
  }
  // Takes requests by number, so a test can settle them in any order or leave an old one open;
  // at() throws if that request was never made.
  void answer(size_t i, Answer a) {
    promoScript().pending.at(i).complete(std::move(a));
    t.pump();
    t.pump();
  }
  // The reason travels twice, as text for the user and as a code for the field. The details can
  // carry a PromoBlock.
  static Answer refusal(const std::string& reason, std::any details = {}) {
    return Answer::expected(UserText::of("refused: " + reason), reason, std::move(details));
  }
  size_t requests() const { return promoScript().codes.size(); }

  // Comes before the tester, which is built from its address.
  ScopedFakeScheduler clock;
  WidgetTester t{&clock};
  PromoCodeFieldController controller;
  std::string code;
  std::string cart = "cart-1";
  std::optional<PromoQuote> quote;
  bool autoApply = false;
  bool withDropped = false;
  int quoteCalls = 0;
  int drops = 0;
  std::vector<std::string> codeChanges;
  std::vector<PromoApplyEvent> events;
};

// The decoration of the input's own box, the first one under the field.
const BoxDecoration* promoInputBox(const WidgetTester& t) {
  const BoxDecoration* found = nullptr;
  // Depth first, and the check on entry stops the search in sibling branches once a box is found.
  std::function<void(Element&)> walk = [&](Element& e) {
    if (found) return;
    if (const auto* box = e.widget().as<DecoratedBoxWidget>()) {
      found = &box->decoration;
      return;
    }
    e.visitChildren(walk);
  };
  if (Element* field = t.find(Key("promo-code"))) walk(*field);
  return found;
}

TEST_F(PromoFieldTest, TheInputIsOutlinedOnADarkFillAndFocusBrightensItsBorder) {
  show();
  const BoxDecoration* idle = promoInputBox(t);
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->radius, BorderRadius::circular(kPromoFieldRadius));
  EXPECT_DOUBLE_EQ(idle->border.width, 1.0);
  // Copied now, because the pointer leads into the widget tree and the tap below may rebuild it.
  const Color idleBorder = idle->border.color;
  ASSERT_TRUE(idle->color);
  EXPECT_LT(idle->color->r + idle->color->g + idle->color->b, 0.6) << "a dark fill";

  t.tap(Key("promo-code"));
  t.pump();
  ASSERT_TRUE(t.hasFocus(Key("promo-code")));
  const BoxDecoration* focused = promoInputBox(t);
  ASSERT_NE(focused, nullptr);
  EXPECT_DOUBLE_EQ(focused->border.width, kPromoFieldFocusedBorder);
  const auto light = [](Color c) { return c.r + c.g + c.b; };
  EXPECT_GT(light(focused->border.color), light(idleBorder)) << "brighter when focused";
}

TEST_F(PromoFieldTest, TypedCodesAreNormalisedAndBlanksSendNothing) {
  show();
  t.enterText(Key("promo-code"), "   ");
  show();
  // Spaces alone normalise to no code, so the button stays disabled.
  EXPECT_FALSE(t.isEnabled(Key("promo-apply")));
  EXPECT_EQ(requests(), 0u);

  t.enterText(Key("promo-code"), " abc1 ");
  // The code is normalised while typing, before Apply is tapped or the field is shown again.
  EXPECT_EQ(code, "ABC1");
  show();
  t.tap(Key("promo-apply"));
  show();
  ASSERT_EQ(promoScript().codes, std::vector<std::string>{"ABC1"});
  answer(0, Answer::data(quoteFor("ABC1", "cart-1")));
  show();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].ok);
  EXPECT_EQ(events[0].source, "button");
  EXPECT_EQ(t.textOf(Key("promo-applied-code")), "ABC1");
  EXPECT_GE(t.sizeOf(Key("promo-applied")).height, 48);
}

TEST_F(PromoFieldTest, ACartChangeDropsTheLateAnswerAndQuotesAgainOnce) {
  code = "ABC1";
  show();
  t.tap(Key("promo-apply"));
  show();
  ASSERT_EQ(requests(), 1u);
  // Changes the cart while the first request is still open. The next show() must send a second
  // request without a tap.
  cart = "cart-2";
  show();
  ASSERT_EQ(requests(), 2u) << "quoted again for the new cart";
  // This answer succeeds but belongs to cart-1, so it must set no quote and report no event.
  answer(0, Answer::data(quoteFor("ABC1", "cart-1")));
  EXPECT_FALSE(quote) << "the late answer is dropped";
  EXPECT_TRUE(events.empty());
  answer(1, Answer::data(quoteFor("ABC1", "cart-2")));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].source, "requote");
  // The source tells what started this request, the kind where the code came from: a typed code
  // stays manual when it is quoted again.
  EXPECT_EQ(events[0].kind, "manual");
  EXPECT_EQ(events[0].cartKey, "cart-2");
  show();
  show();
  EXPECT_EQ(requests(), 2u) << "the same cart and code start nothing";
}

TEST_F(PromoFieldTest, RequoteRefusalsKeepDropOrShowTheBlock) {
  // Goes into the refusal's details, from which the notice about the other order is shown.
  PromoBlock block;
  block.pendingOrderId = "inv-1001";
  // A changed price keeps the code and offers a retry, an unknown code is removed with a message,
  // and a pending checkout keeps the code and shows the notice.
  const struct {
    const char* reason;
    bool withBlock;
    bool kept;
    const char* shown;
  } rows[] = {{"promo_price_changed", false, true, "promo-requote-retry"},
              {"promo_not_found", false, false, "promo-message"},
              {"promo_checkout_pending", true, true, "promo-pending-notice"}};
  for (const auto& row : rows) {
    promoScript() = {};
    events.clear();
    code = "ABC1";
    // The reason is part of the cart key, so each row starts on a cart the field has not met.
    cart = std::string("cart-a-") + row.reason;
    quote.reset();
    show();
    t.tap(Key("promo-apply"));
    show();
    answer(0, Answer::data(quoteFor("ABC1", cart)));
    show();
    // With a quote in hand, a new cart alone triggers the second request; its refusal is what the
    // row is about.
    cart = std::string("cart-b-") + row.reason;
    show();
    ASSERT_EQ(requests(), 2u) << row.reason;
    answer(1, row.withBlock ? refusal(row.reason, block) : refusal(row.reason));
    show();
    EXPECT_TRUE(t.exists(Key(row.shown))) << row.reason;
    EXPECT_EQ(code.empty(), !row.kept) << row.reason;
    ASSERT_EQ(events.size(), 2u) << row.reason;
    EXPECT_EQ(events[1].reason, row.reason);
    if (!row.kept) {
      // The owner's code is already empty here, so the message has to name the code that was
      // removed.
      EXPECT_EQ(t.textOf(Key("promo-message")),
                tr("promo_removed_for_order",
                   {{"code", "ABC1"}, {"reason", "refused: promo_not_found"}}));
    }
  }
}

TEST_F(PromoFieldTest, AFirstRefusalOnlyShowsItsMessage) {
  code = "ABC1";
  show();
  t.tap(Key("promo-apply"));
  show();
  // No quote was ever accepted, so this is not a re-quote: the plain refusal text is shown, no
  // retry is offered and the code stays for editing.
  answer(0, refusal("promo_cart_changed"));
  show();
  EXPECT_EQ(t.textOf(Key("promo-message")), "refused: promo_cart_changed");
  EXPECT_FALSE(t.exists(Key("promo-requote-retry")));
  EXPECT_EQ(code, "ABC1");
}

TEST_F(PromoFieldTest, ALinkCodeIsQuotedOnceAndItsQuoteExpires) {
  code = "LINK1";
  // Makes the field send the request by itself, without a tap.
  autoApply = true;
  show();
  ASSERT_EQ(requests(), 1u);
  answer(0, refusal("promo_expired"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, "link");
  EXPECT_EQ(events[0].source, "link");
  show();
  show();
  EXPECT_EQ(requests(), 1u) << "a refused link code is not tried again for this cart";

  // Clears the recorded requests, so the count and the answer index start from zero again.
  promoScript() = {};
  cart = "cart-2";
  show();
  ASSERT_EQ(requests(), 1u) << "a new cart tries the link code once";
  answer(0, Answer::data(quoteFor("LINK1", "cart-2")));
  show();  // the owner passes the quote back: the expiry timer starts
  ASSERT_TRUE(quote);
  // Taken after the quote has been passed back, so the difference of one is the expiry clearing
  // it.
  const int before = quoteCalls;
  clock.advance(std::chrono::seconds(900));
  show();
  EXPECT_FALSE(quote);
  EXPECT_EQ(quoteCalls, before + 1);
  EXPECT_EQ(t.textOf(Key("promo-message")), tr("promo_quote_expired"));
  // The code is still set and autoApply still on, yet the expiry must not start a new request.
  show();
  EXPECT_EQ(requests(), 1u) << "no re-quote after the expiry";
}

TEST_F(PromoFieldTest, TheControllerDropsAndDisposal) {
  // Never given to a field, so it has nothing to apply the chip to and must answer false.
  PromoCodeFieldController alone;
  EXPECT_FALSE(alone.applyChip("ABC1")) << "no field";
  show();
  EXPECT_FALSE(controller.applyChip("  "));
  // A chip goes through the same normalising as typed text and is sent as CHIP5.
  EXPECT_TRUE(controller.applyChip(" chip5 "));
  show();
  EXPECT_TRUE(controller.busy.value());
  // Refused while the first request runs; the list of codes below confirms that nothing was sent
  // for it.
  EXPECT_FALSE(controller.applyChip("OTHER")) << "busy";
  ASSERT_EQ(promoScript().codes, std::vector<std::string>{"CHIP5"});
  answer(0, Answer::data(quoteFor("CHIP5", "cart-1")));
  show();
  EXPECT_FALSE(controller.busy.value());

  // A final refusal of a re-quote with onDropped: no empty code change.
  withDropped = true;
  cart = "cart-2";
  // Emptied so that only changes caused by the refusal below would show up.
  codeChanges.clear();
  show();
  ASSERT_EQ(requests(), 2u);
  answer(1, refusal("promo_not_found"));
  show();
  EXPECT_EQ(drops, 1);
  EXPECT_TRUE(codeChanges.empty());

  // Disposal while a quote runs: its answer calls nothing.
  code = "LATE1";
  cart = "cart-3";
  // Without a quote the changed cart starts nothing, so the third request comes from the tap.
  quote.reset();
  show();
  t.tap(Key("promo-apply"));
  show();
  ASSERT_EQ(requests(), 3u);
  t.pumpWidget(SizedBox(0, 0));
  // Both counters are read after the field is gone, so any difference would come from the late
  // answer.
  const int calls = quoteCalls;
  const size_t reported = events.size();
  answer(2, Answer::data(quoteFor("LATE1", "cart-3")));
  EXPECT_EQ(quoteCalls, calls);
  EXPECT_EQ(events.size(), reported);
  EXPECT_FALSE(controller.busy.value());
}

}  // namespace
}  // namespace quelvo::testing
