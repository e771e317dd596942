// GatewayTrialOfferApi::gatewayTrialOffer: may the account start a gateway trial; confirms the
// owner on the way.
#include "services/my_api/gateway_trial_offer_api.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "services/my_api/account_calls_state.h"

namespace quelvo {
namespace {

constexpr Logger kGatewayTrialOfferCallLog("API");

// Every way of not getting a usable offer ends as nullopt, so callers can't tell a refusal from a
// network error; std::exception texts are logged.
Task<std::optional<GatewayTrialOffer>> trialOfferCall(int termMonths) {
  const auto token = MyAPI::_accessToken();
  if (!token) co_return std::nullopt;
  // Token and revision are read before the request suspends, so they describe the same account.
  // The revision is compared again once the reply is in.
  const int64_t revision = MyAPI::accountRevision().value();
  std::optional<HttpResponse> response;
  try {
    Options options;
    options.headers.set("Authorization", "Bearer " + *token);
    QueryParameters query;
    // Other terms are left out rather than rejected: 6 sends term_months=6, while 1 sends no
    // parameter and the request still goes out.
    if (termMonths == 3 || termMonths == 6 || termMonths == 12)
      query.emplace_back("term_months", std::to_string(termMonths));
    auto sent = MyAPI::_client().request(MyAPI::currentBase() + "/subscriptions/recurring/trial",
                                         std::move(options), {}, std::move(query));
    response = co_await sent;
  } catch (const std::exception& e) {
    kGatewayTrialOfferCallLog.info("gatewayTrialOffer: {}", e.what());
    co_return std::nullopt;
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
  // A reply is dropped if the account moved on while waiting: started at revision 4 and finished
  // at 5, it neither yields an offer nor records an owner.
  if (!MyAPI::_accessToken() || MyAPI::accountRevision().value() != revision ||
      response->status != 200 || !response->data().is_object()) {
    co_return std::nullopt;
  }
  // One branch is a temporary, so the expression yields a copy whose lifetime the reference
  // extends; without a "data" member it is JSON null.
  const nlohmann::json& data =
      response->data().contains("data") ? response->data()["data"] : nlohmann::json();
  if (data.is_object()) {
    const auto it = data.find("client_id");
    if (it != data.end() && !it->is_null()) {
      std::string clientId = jsonText(*it);
      // Stored in the shared account state together with the revision checked above. A later reply
      // without a client id leaves the earlier owner in place.
      if (!clientId.empty())
        accountCallsState().trialOfferOwner = TrialOfferOwner{std::move(clientId), revision};
    }
  }
  co_return GatewayTrialOffer::fromJson(data);
}

}  // namespace

Task<std::optional<GatewayTrialOffer>> GatewayTrialOfferApi::gatewayTrialOffer(int termMonths) {
  return trialOfferCall(termMonths);
}

std::optional<TrialOfferOwner> GatewayTrialOfferApi::trialOfferOwner() {
  const auto& owner = accountCallsState().trialOfferOwner;
  // The stored owner isn't cleared here; a revision mismatch merely hides it, and the next
  // confirmed offer overwrites it.
  if (!owner || owner->revision != MyAPI::accountRevision().value()) return std::nullopt;
  return owner;
}

}  // namespace quelvo
