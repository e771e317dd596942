// Saves nopay_checkout_single.png, nopay_checkout_pair.png and nopay_checkout_exit_only.png in
// the build folder: the purchase page of a tested route with the trial's card on top, for a
// single with local sites direct and for a pair with the shared-exit offer, and the exit-only
// dialog.
#include <gtest/gtest.h>

#include <memory>

#include "fakes/fake_backend.h"
#include "features/nopay/checkout/nopay_checkout.h"
#include "features/nopay/checkout/nopay_checkout_card.h"
#include "localization/translations.h"
#include "pages/purchase/subscription_page.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/my_api.h"
#include "services/my_api/package_list_api.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

// The card's direct row when on, the shared exit's amber and the dialog's surface.
constexpr uint32_t kDirectOn = 0x15803D;
constexpr uint32_t kSharedAmber = 0xFBBF24;
constexpr uint32_t kDialogSurface = 0x141C2F;

// Builds one term with its own shared quote inside. For term "12" the id becomes "m12"; amounts
// stay strings, as in the page's pricing data.
Pricing shotPrice(const std::string& term, const std::string& amount, const std::string& shared) {
  Pricing p;
  p.id = "m" + term;
  p.price = amount;
  p.currency = "USD";
  p.term = term;
  p.period = "month";
  SharedVpnQuote q;
  q.price = shared;
  q.currency = "USD";
  q.available = true;
  p.sharedVpn = q;
  return p;
}

// A complete single order for Berlin with a 1-month and a 12-month term. It serves as the single
// plan, as the base of the pair and as the pair's exit-only alternative, so callers change their
// own copy.
NopayOrderPlan shotExit() {
  NopayOrderPlan exit;
  exit.package.id = "101";
  exit.package.names = {{"en", "Berlin"}};
  exit.package.pricing = {shotPrice("1", "5.00", "2.99"), shotPrice("12", "48.00", "24.00")};
  exit.countryCode = "DE";
  exit.countryName = "Germany";
  exit.cityName = "Berlin";
  return exit;
}

class NopayCheckoutCardShots : public ScreenTest {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    Nopay::resetForTest();
    Nopay::setEngine(engine);
    MyAPI::resetForTest();
    PackageListApi::resetForTest();
    // A constant 0.5 takes the place of a random source, so retry delays come out the same on each
    // run.
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    backend = fakes::FakeBackend::started();
    // The base is read from the backend at each call, so the backend has to live as long as a page
    // can still send requests.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    backend->on("GET", "/account/info",
                fakes::FakeResponse::success({{"email", "a@b.cd"}, {"checkout_country", "DE"}}));
    // Requests without a route of their own get a plain success, so side calls of the page cannot
    // put an error on the shot.
    backend->setFallback([](const fakes::FakeRequest&) { return fakes::FakeResponse::success(); });
    MyAPI::_setAccessToken(std::string("token-of-the-buyer"));
    ScreenTest::SetUp();
  }
  void TearDown() override {
    // The window goes first, because an open page may still call the backend through the endpoint
    // hook. The backend follows, and the API state is reset after it.
    ScreenTest::TearDown();
    backend.reset();
    PackageListApi::resetForTest();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest();
    Nopay::resetForTest();
  }

  Task<bool> openPage(std::shared_ptr<NopayCheckoutContext> ctx) {
    SubscriptionPageInputs in;
    // The package is copied before ctx is moved away below; after the move ctx is null and could
    // not be read.
    in.package = ctx->plan.package;
    in.countryId = "g-de";
    in.cityId = "Berlin";
    in.nopayCheckout = std::move(ctx);
    auto task = subscriptionPageSeams().open(page, std::move(in));
    // The page loads its data from the fake backend, so the card payment method is awaited as the
    // sign that loading is over. The returned task is still open then and ends when the page
    // closes.
    settleUntil([&] { return driver->find("web-method-stripe_card") != nullptr; });
    return task;
  }
  std::shared_ptr<NopayCheckoutContext> context(NopayOrderPlan plan) {
    auto ctx = std::make_shared<NopayCheckoutContext>();
    ctx->plan = std::move(plan);
    // A plain pointer that owns nothing: the fixture's engine must outlive the context.
    ctx->engine = engine.get();
    // The switch starts on when the plan has a direct part that is on. A plan without one, such as
    // the pair below, starts with false and the optional is not read.
    ctx->direct.setValue(ctx->plan.direct && ctx->plan.direct->on);
    return ctx;
  }

  std::shared_ptr<FakeNopayEngine> engine = std::make_shared<FakeNopayEngine>();
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(NopayCheckoutCardShots, SinglePairAndTheExitOnlyDialog) {
  NopayHomeView view;
  view.stage = NopayHomeStage::running;
  view.entryHome = true;
  view.directCountryName = "Russia";
  // Eight minutes ahead of the real clock, so the running test cannot expire while the shots are
  // taken.
  view.endsAt = std::chrono::system_clock::now() + std::chrono::minutes(8);
  engine->setView(view);

  NopayOrderPlan single = shotExit();
  single.direct = CarryoverDirect{"RU", true};
  auto singleCtx = context(single);
  auto singlePage = openPage(singleCtx);
  ASSERT_TRUE(settleOn("nopay-checkout-direct"));
  EXPECT_TRUE(driver->shows(tr("best_location_home_note", {{"country", "Russia"}})));
  EXPECT_GT(shoot("nopay_checkout_single.png", kDirectOn, 6), 0.002) << "the green direct row";
  backToFirst();

  NopayOrderPlan pair = shotExit();
  pair.pair = true;
  pair.quantity = 2;
  pair.package.id = "301";
  // Replaces both terms taken over from shotExit, leaving the pair one monthly price of 9.00 and a
  // shared quote of 6.00.
  pair.package.pricing = {shotPrice("1", "9.00", "6.00")};
  pair.entryCityName = "Moscow";
  // The plan to fall back on if the buyer wants the exit alone. It is a separate object, so the
  // changes made to pair do not touch it.
  pair.exitOnly = std::make_shared<const NopayOrderPlan>(shotExit());
  auto pairCtx = context(pair);
  auto pairPage = openPage(pairCtx);
  ASSERT_TRUE(settleOn("nopay-checkout-shared-exit"));
  EXPECT_TRUE(driver->shows(tr4("pair_two")));
  EXPECT_TRUE(driver->shows(tr4("only_one")));
  EXPECT_GT(shoot("nopay_checkout_pair.png", kSharedAmber, 12), 0.0005) << "the shared exit";

  // This tap opens a warning and decides nothing yet; the page closes after the confirm button in
  // the dialog.
  ASSERT_TRUE(driver->tap("nopay-checkout-exit-only"));
  ASSERT_TRUE(settleOn("nopay-checkout-exit-only-dialog"));
  EXPECT_TRUE(driver->shows(tr4("only_one_warning")));
  EXPECT_GT(shoot("nopay_checkout_exit_only.png", kDialogSurface, 3), 0.05) << "the dialog";
  ASSERT_TRUE(driver->tap("nopay-checkout-exit-only-confirm"));
  settleUntil([&] { return pairPage.done(); });
  ASSERT_TRUE(pairPage.done());
  // The choice is read from the context, not from the task's result. The test kept its own shared
  // pointer, so the context is still alive after the page has closed.
  EXPECT_EQ(pairCtx->action, NopayCheckoutAction::exitOnly);
}

}  // namespace
}  // namespace quelvo::testing
