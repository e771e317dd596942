// What store failures become: the text shown for a failed purchase, the refusal the purchase page
// resolves, the telemetry details and the verification properties.
#include "services/my_purch/store_refusal.h"

#include <gtest/gtest.h>

#include "channels/method_result.h"
#include "localization/translations.h"
#include "services/my_purch/my_purch.h"
#include "services/my_purch/store_verification_observation.h"
#include "utils/purchase_error_handler.h"

namespace quelvo {
namespace {

// Returns the text a user would see, and on each call also checks that showError is set exactly
// when a message exists. A row expecting nullopt therefore proves both that there is no text and
// that the flag is off.
std::optional<std::string> shownFor(const std::exception_ptr& error) {
  const auto result = PurchaseErrorHandler::handleError(error);
  EXPECT_EQ(result.showError, result.message.has_value());
  return result.message;
}

TEST(PurchaseErrors, RulesInOrder) {
  // The message defaults to empty, so the rows that pass a code alone cover errors without any
  // message.
  auto platform = [](std::string code, std::string message = {}) {
    return std::make_exception_ptr(PlatformException(std::move(code), std::move(message)));
  };
  const std::string store = tr("store_error_please_try_again");
  // A nullopt in shown means the failure stays silent, as a cancel does. The first row pairs a
  // cancel code with the message "network down" and still expects silence, and the second finds
  // the cancel in the message although its code is only E1.
  const struct {
    const char* name;
    std::exception_ptr error;
    std::optional<std::string> shown;
  } rows[] = {
      {"cancel code", platform("purchase_cancelled", "network down"), std::nullopt},
      {"cancel message", platform("E1", "Purchase Cancelled by the user"), std::nullopt},
      {"network", platform("network_error"), tr("network_error_please_check_connection")},
      // The code tests are case-sensitive: NETWORK falls through to the last rule.
      {"NETWORK", platform("NETWORK_ERROR"), tr("failure_to_buy_please_try_again")},
      {"billing", platform("billing_unavailable"), tr("payment_error_please_try_again")},
      {"store, no message", platform("storekit_error"), store + " (storekit_error)"},
      {"store with message", platform("storekit_error", "busy"), store + " (storekit_error: busy)"},
      {"other code", platform("E42", "x"), tr("failure_to_buy_please_try_again")},
      {"text cancel", std::make_exception_ptr(std::string("Purchase Canceled")), std::nullopt},
      {"text decline", std::make_exception_ptr(std::string("payment declined")),
       tr("failure_to_buy_please_try_again")},
      {"store error object",
       std::make_exception_ptr(StoreClientError(StoreError{"store", "network", "x", ""})),
       tr("failure_to_buy_please_try_again")},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the row name tells which one failed.
  for (const auto& r : rows) EXPECT_EQ(shownFor(r.error), r.shown) << r.name;
  // Plain text instead of an exception pointer must be recognised as a cancel as well.
  EXPECT_FALSE(PurchaseErrorHandler::handleError("user cancelled").showError);
}

TEST(StoreRefusals, SiteAndServer) {
  // For a cancel the flag alone decides whether the site is offered. With false the server is not
  // asked either, unlike the billing refusal below.
  const StoreRefusal canceled{.kind = "canceled"};
  EXPECT_TRUE(canceled.shouldOfferSite(true));
  EXPECT_FALSE(canceled.shouldOfferSite(false));
  EXPECT_FALSE(canceled.shouldAskServer(false));

  // The verdict comes from the detail here, since a stream_error kind does not say by itself that
  // the store is unavailable.
  const StoreRefusal billing{.kind = "stream_error", .detail = "BILLING_UNAVAILABLE: no account"};
  EXPECT_TRUE(billing.storeSaysUnavailable());
  // The same refusal resolves in two opposite ways: without the gateway the server is asked and no
  // site is offered, with it the site is offered and the server is left alone.
  const auto withoutGateway = resolveStoreRefusal(billing, false);
  EXPECT_TRUE(withoutGateway.askServer);
  EXPECT_FALSE(withoutGateway.offerSite);
  EXPECT_FALSE(withoutGateway.gatewayAllowed);
  const auto withGateway = resolveStoreRefusal(billing, true);
  EXPECT_FALSE(withGateway.askServer);
  EXPECT_TRUE(withGateway.offerSite);

  const StoreRefusal launch{.kind = "launch_refused"};
  EXPECT_FALSE(launch.storeSaysUnavailable());
  // An allowed gateway is not enough: a refused launch without a detail does not say the store is
  // unavailable, so no site is offered.
  EXPECT_FALSE(resolveStoreRefusal(launch, true).offerSite);
  // The detail is enough without a kind being given.
  EXPECT_TRUE(StoreRefusal{.detail = "Unknown: StoreKit failed"}.storeSaysUnavailable());
  EXPECT_TRUE(storeSignInUrl("de").ends_with("/de/sign-in"));
  EXPECT_TRUE(storeSignInUrl("en").ends_with("/sign-in"));
}

TEST(StoreRefusals, Details) {
  EXPECT_FALSE(MyPurch::storeRefusalDetail(std::nullopt));
  // A message of blanks counts as empty, and the code "c" is not used in its place, so there is no
  // detail at all.
  EXPECT_FALSE(MyPurch::storeRefusalDetail(StoreError{"s", "c", "  ", ""}));
  // Both parts are trimmed before they are joined with a colon. With one part empty, as in the
  // next check, the other stands alone without a separator.
  EXPECT_EQ(MyPurch::storeRefusalDetail(StoreError{"s", "c", " Busy ", " later "}), "Busy: later");
  EXPECT_EQ(MyPurch::storeRefusalDetail(StoreError{"s", "c", "", "only"}), "only");
  // Unlike storeRefusalDetail, errorDetail falls back to the code when the message is blank.
  EXPECT_EQ(MyPurch::errorDetail(
                std::make_exception_ptr(StoreClientError(StoreError{"s", "BILLING", " ", ""}))),
            "BILLING");
  // For a platform exception the code wins even though a message is there.
  EXPECT_EQ(MyPurch::errorDetail(std::make_exception_ptr(PlatformException("E7", "m"))), "E7");
  EXPECT_FALSE(MyPurch::errorDetail(std::make_exception_ptr(std::runtime_error("x"))).empty());
}

TEST(StoreVerification, PropertiesInOrder) {
  // Comparing the dumped text pins the order of the keys as well as their values, so adding a
  // property in the middle breaks this test.
  const StoreVerificationObservation full{
      .httpStatus = 409, .response = "refused", .code = "taken", .transport = "direct"};
  EXPECT_EQ(full.props(StoreVerificationStage::recovery).dump(),
            R"({"verification_stage":"recovery","verification_http_status":409,)"
            R"("verification_response":"refused","verification_code":"taken",)"
            R"("verification_transport":"direct"})");
  // With no status and no code set, their keys are left out instead of being written as null,
  // while response and transport stay even when they are "none".
  const StoreVerificationObservation bare{.response = "none", .transport = "none"};
  EXPECT_EQ(bare.props(StoreVerificationStage::checkout).dump(),
            R"({"verification_stage":"checkout","verification_response":"none",)"
            R"("verification_transport":"none"})");
}

}  // namespace
}  // namespace quelvo
