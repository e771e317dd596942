// SubscriptionSlotApi: the subscription slots: how many a tier has free, and an order that spends
// one.
#include "services/my_api/subscription_slot_api.h"

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "localization/translations.h"
#include "models/place_text.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/order_api.h"
#include "services/my_api/shared_capacity_api.h"
#include "services/my_api/success_envelope.h"
#include "services/purchased_service_intent.h"

namespace quelvo {
namespace {

// Builds an answer that carries only a display message; the failure branches then add a code or
// capacity where they have one.
SlotOrderResult withMessage(std::string message) {
  SlotOrderResult r;
  r.message = std::move(message);
  return r;
}

SlotOrderResult slotSuperseded() { return withMessage(tr("promo_account_changed")); }

// Reads a member as text whatever its JSON type: absent or null gives an empty string, a string is
// taken as it is, and anything else goes through jsonText, so an id sent as a number is not lost.
std::string subscriptionSlotTextOf(const nlohmann::json& object, const char* key) {
  const nlohmann::json* value = jsonMember(object, key);
  if (value == nullptr || value->is_null()) return {};
  return value->is_string() ? value->get<std::string>() : jsonText(*value);
}

}  // namespace

// Failure, a superseded caller and a reply without a data object all end in the same empty value,
// so a caller can't tell them from an account without slots. Cancellation alone is thrown on.
Task<SubscriptionSlots> SubscriptionSlotApi::getSubscriptionSlots(AccountRequestScope scope,
                                                                  OwnerTest isCurrent,
                                                                  std::string vpnTier) {
  try {
    CallerRequestArgs request;
    // Copied, not moved, because stillCurrent asks the same test again after the await.
    request.isCurrent = isCurrent;
    // The tier goes in as a query value, encoded by the client.
    request.queryParameters = {{"vpn_tier", vpnTier}};
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/subscriptions/slots", scope,
                                             std::move(request));
    const HttpResponse response = co_await sent;
    if (commerce::stillCurrent(scope, isCurrent) && response.status == 200) {
      if (const nlohmann::json* data = commerce::dataObject(response)) {
        co_return SubscriptionSlots::fromJson(RecordJson(*data)).forTier(vpnTier, true);
      }
    }
  } catch (...) {
    rethrowIfCancelled();
  }
  co_return SubscriptionSlots::empty();
}

Task<SlotOrderResult> SubscriptionSlotApi::createSubscriptionSlotOrder(
    AccountRequestScope scope, std::optional<std::string> cityId,
    std::optional<std::string> groupId, OwnerTest isCurrent, std::string pricingId,
    SlotOrderArgs args) {
  // Remembered before the await, so the success branch can tell whether the invoice being replaced
  // changed while the order was under way.
  const std::optional<std::string> replacingAtStart = OrderApi::replacingInvoiceId();
  nlohmann::ordered_json body;
  body["pricing_id"] = pricingId;
  if (groupId && !groupId->empty()) body["group_id"] = *groupId;
  if (cityId && !cityId->empty()) body["city_id"] = *cityId;
  body["use_subscription_slot"] = true;
  // Only the shared tier is named in the body; the default "personal" leaves the key out.
  if (args.vpnTier == "shared") body["vpn_tier"] = "shared";
  if (args.protocolId) {
    // Normalised before sending: " OpenVPN " goes out as "openvpn", and a text of blanks only adds
    // no key.
    std::string protocol = lowerAscii(place_text::trimmed(*args.protocolId));
    if (!protocol.empty()) body["protocol_id"] = protocol;
  }
  // Kept in a named variable because items() refers to the object it walks and must not outlive
  // it. These keys are written last, so they would overwrite an equal key set above.
  const nlohmann::ordered_json replaces = OrderApi::_replaces();
  for (const auto& [key, value] : replaces.items()) body[key] = value;

  std::exception_ptr error;
  try {
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/orders/create", scope,
                                             commerce::postJson(body, isCurrent));
    const HttpResponse response = co_await sent;
    // The account may have changed during the await, so this comes before any use of the reply: no
    // invoice state is touched and no service remembered for a caller that is gone.
    if (!commerce::stillCurrent(scope, isCurrent)) co_return slotSuperseded();
    const nlohmann::json& reply = response.data();
    const nlohmann::json* data = commerce::dataObject(response);
    if (response.status == 200 && saysSuccess(reply) && data != nullptr) {
      // Clears the replaced invoice only if it is still the one seen at the start. If it was "A"
      // then and "B" was set during the request, "B" stays for its own order.
      if (OrderApi::replacingInvoiceId() == replacingAtStart)
        OrderApi::setReplacingInvoiceId(std::nullopt);
      SlotOrderResult created;
      created.invoiceId = subscriptionSlotTextOf(*data, "invoice_id");
      created.serviceId = subscriptionSlotTextOf(*data, "service_id");
      // Started on its own and not awaited, so the order's answer doesn't wait for it. The owner
      // is worked out from the access token held at this moment.
      spawn(PurchasedServiceIntent::instance().remember(
                created.serviceId, MyAPI::_accessTokenOwner(MyAPI::_accessToken())),
            "purchased intent");
      co_return created;
    }
    // Reached by a reply that didn't throw yet lacks the 200 status, the success mark or the data
    // object.
    co_return withMessage(bodyMessageOr(reply, "unexpected_error").display());
  } catch (...) {
    // Only stored here, so that the ownership check below runs before the error is turned into a
    // message.
    error = std::current_exception();
  }
  if (!commerce::stillCurrent(scope, isCurrent)) co_return slotSuperseded();
  try {
    // Thrown again to sort it by type. The specific handlers stand before std::exception, which
    // would otherwise take the ones derived from it.
    std::rethrow_exception(error);
  } catch (const AccountRefreshFailed& e) {
    co_return withMessage(e.message ? e.message->display() : tr("unauthorized_please_try_again"));
  } catch (const HttpClientError& e) {
    const nlohmann::json reply = commerce::errorBody(e);
    // The refusals are tried from the most specific to the most general: no free slot, shared
    // capacity, another shared VPN refusal, then the bare status. This one sets a flag and no
    // message, so the caller has to look at noFreeSlot.
    if (subscriptionSlotTextOf(reply, "error_code") == "no_subscription_slots_available") {
      SlotOrderResult none;
      none.noFreeSlot = true;
      co_return none;
    }
    // A capacity answer keeps its parsed details as well as a text; the text falls back to the
    // general capacity message when sharedVpnFailure doesn't recognise the reply.
    if (auto capacity = SharedCapacityAnswer::fromResponse(RecordJson(reply))) {
      auto refusal = SharedCapacityApi::sharedVpnFailure(reply);
      SlotOrderResult limited =
          withMessage(refusal ? refusal->message.display() : tr("shared_error_capacity"));
      limited.code = capacity->code;
      limited.capacity = *capacity;
      co_return limited;
    }
    if (auto refusal = SharedCapacityApi::sharedVpnFailure(reply)) {
      SlotOrderResult refused = withMessage(refusal->message.display());
      refused.code = refusal->code;
      co_return refused;
    }
    // Without a status there was no HTTP answer to explain, so the text comes from the stored
    // exception itself.
    if (!e.status()) co_return withMessage(MyAPI::formatErrorForUser(error).display());
    co_return withMessage(MyAPI::_getErrorMessage(*e.status()).display());
  } catch (const std::exception& e) {
    co_return withMessage(e.what());
  } catch (...) {
    rethrowIfCancelled();
  }
  // Left for an exception that is neither a std::exception nor a cancellation.
  co_return withMessage(tr("unexpected_error"));
}

}  // namespace quelvo
