/*
 * Sends the referral programme's requests and turns the replies into records or texts for the
 * user. The lists, the settings and the payout request each build a closure that sends and one
 * that parses, and hand both to ShareApi::_shareRequest, with a status handler where a status
 * needs its own text. The summary instead goes through MyAPI::_callerAccountRequest under an
 * account scope, which is tested again after the await, and sorts its errors itself. Parsing is
 * lenient: a successful reply that cannot be read becomes an empty summary, an empty list or a
 * placeholder payout.
 */
#include <cmath>
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/my_api.h"
#include "services/my_api/referral_api.h"
#include "services/my_api/share_request.h"
#include "services/my_api/state_error.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

// The same key serves as text and as code, so callers can test for it without comparing
// translations.
DataOrFailure<ReferralSummary> referralSuperseded() {
  return DataOrFailure<ReferralSummary>::failure(
      UserText::translated(std::string(TrKey("account_superseded"))), {}, kAccountSuperseded);
}

// A "message" of a type other than null is turned into text, not just a string. Without one the
// text is chosen by the status alone.
UserText referralBodyMessage(int status, const std::optional<nlohmann::json>& body) {
  if (body) {
    if (const nlohmann::json* message = jsonMember(*body, "message");
        message && !message->is_null())
      return UserText::of(jsonTextForm(*message));
  }
  return MyAPI::_getErrorMessage(status);
}

// Also the parser of the settings calls, so a saved setting whose reply cannot be read is still a
// success, with the empty summary as its data.
ReferralSummary referralSummaryOf(const std::optional<nlohmann::json>& body) {
  if (body) {
    if (auto summary = ReferralSummary::fromJson(*body)) return *summary;
  }
  return ReferralSummary::empty();
}

template <class Record>
Task<DataOrFailure<std::vector<Record>>> referralListCall(std::string path, QueryParameters query) {
  // Owns the path and the query because it runs after this function has handed it over. The base
  // and the auth options are asked for at each run, not captured.
  ShareSend send = [path = std::move(path), query = std::move(query)]() {
    return MyAPI::_client().get(MyAPI::currentBase() + path, ShareApi::_shareAuth(), query);
  };
  ShareParse<std::vector<Record>> parse = [](const std::optional<nlohmann::json>& body) {
    return ReferralApi::_referralList<Record>(body);
  };
  Task<DataOrFailure<std::vector<Record>>> request =
      ShareApi::_shareRequest<std::vector<Record>>(std::move(send), std::move(parse));
  co_return co_await request;
}

// Both settings calls send a single changed field and get a whole summary back. An empty
// `statusFailure` means that no status has a text of its own.
Task<DataOrFailure<ReferralSummary>> referralSettings(nlohmann::json body,
                                                      ShareStatusFailure statusFailure) {
  ShareSend send = [body = std::move(body)]() {
    Options options = ShareApi::_shareAuth();
    // Set on top of the auth options, since the general request call takes its method from there.
    options.method = "PUT";
    return MyAPI::_client().request(MyAPI::currentBase() + "/referral/settings", std::move(options),
                                    RequestBody::ofJson(body));
  };
  ShareParse<ReferralSummary> parse = referralSummaryOf;
  Task<DataOrFailure<ReferralSummary>> request = ShareApi::_shareRequest<ReferralSummary>(
      std::move(send), std::move(parse), std::move(statusFailure));
  co_return co_await request;
}

}  // namespace

template <class Record>
std::vector<Record> ReferralApi::_referralList(const std::optional<nlohmann::json>& body) {
  std::vector<Record> out;
  if (!body) return out;
  const nlohmann::json* items = jsonMember(withinJsonDepth(*body), "items");
  if (items == nullptr || !items->is_array()) return out;
  for (const nlohmann::json& element : *items) {
    // An element that does not parse is skipped: three items with one unreadable give two records.
    if (auto record = Record::fromJson(element)) out.push_back(*record);
  }
  return out;
}

// The template's body is visible only in this source file, so other files can link just the types
// instantiated here; a new record type needs its own line.
template std::vector<ReferralPerson> ReferralApi::_referralList<ReferralPerson>(
    const std::optional<nlohmann::json>&);
template std::vector<ReferralReward> ReferralApi::_referralList<ReferralReward>(
    const std::optional<nlohmann::json>&);
template std::vector<ReferralPayout> ReferralApi::_referralList<ReferralPayout>(
    const std::optional<nlohmann::json>&);

const ReferralPayout& ReferralApi::_emptyPayout() {
  // Built on first use and never destroyed, so the reference stays valid even during static
  // destruction. `requestedAt` is therefore the time of the first use, not of the current call.
  static const auto* payout = [] {
    auto* p = new ReferralPayout();
    p->requestedAt = std::chrono::system_clock::now();
    return p;
  }();
  return *payout;
}

std::optional<std::string> ReferralApi::_payoutAmountText(double amount) {
  // nlohmann::json would write NaN and infinities as null, so they are refused before the dump. A
  // finite 20 becomes "20.0".
  if (!std::isfinite(amount)) return std::nullopt;
  return nlohmann::json(amount).dump();
}

Task<DataOrFailure<ReferralSummary>> ReferralApi::getReferralSummary(ReferralSummaryArgs args) {
  // Settled before the request goes out, so that an account switch during the await can be
  // noticed.
  const AccountRequestScope scope =
      args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  const auto isCurrent = args.isCurrent;
  auto current = [scope, isCurrent] {
    // Only an explicit false from the caller's test makes the call outdated; a missing test or an
    // answer of nullopt counts as current.
    return scope.isCurrent() && (!isCurrent || isCurrent().value_or(true));
  };
  // Kept until after the try block, so that the account test comes before the error is sorted by
  // type.
  std::exception_ptr error;
  try {
    CallerRequestArgs request;
    request.isCurrent = [current]() -> std::optional<bool> { return current(); };
    // Asks for refused statuses as ordinary replies, which the range test below turns into
    // failures with the body's message.
    request.acceptHttpStatus = true;
    Task<HttpResponse> sending =
        MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/referral", scope, request);
    const HttpResponse reply = co_await sending;
    // Comes before the body is read, so a summary never reaches a caller whose account has
    // changed.
    if (!current()) co_return referralSuperseded();
    const std::optional<nlohmann::json> body = ShareApi::_shareBody(reply.data());
    if (reply.status < 200 || reply.status > 299)
      co_return DataOrFailure<ReferralSummary>::failure(referralBodyMessage(reply.status, body),
                                                        reply);
    co_return DataOrFailure<ReferralSummary>::data(referralSummaryOf(body));
  } catch (...) {
    error = std::current_exception();
  }
  // An error raised after the account changed is reported as the change, whatever its type.
  if (!current()) co_return referralSuperseded();
  try {
    std::rethrow_exception(error);
  } catch (const AccountRefreshFailed& failed) {
    co_return DataOrFailure<ReferralSummary>::failure(
        failed.message ? *failed.message : UserText::translated("unauthorized_please_try_again"),
        failureCauseOf(error));
  } catch (const HttpClientError& failed) {
    // An error can have a status without a response; the body then stays empty and the text comes
    // from the status.
    if (const auto status = failed.status()) {
      std::optional<nlohmann::json> body;
      if (failed.response()) body = ShareApi::_shareBody(failed.response()->data());
      co_return DataOrFailure<ReferralSummary>::failure(referralBodyMessage(*status, body),
                                                        failureCauseOf(error));
    }
    // No status means that no HTTP answer is known, so the text is made from the error itself.
    co_return DataOrFailure<ReferralSummary>::failure(MyAPI::formatErrorForUser(error),
                                                      failureCauseOf(error));
  } catch (const StateError&) {
    // A StateError is answered as an account change, and its text is not shown.
    co_return referralSuperseded();
  } catch (const std::exception& e) {
    co_return DataOrFailure<ReferralSummary>::failure(UserText::of(e.what()),
                                                      failureCauseOf(error));
  } catch (...) {
    // A cancellation must leave the coroutine as such and not become a failure with a text.
    rethrowIfCancelled();
    co_return DataOrFailure<ReferralSummary>::failure(UserText::translated("unexpected_error"));
  }
}

Task<DataOrFailure<std::vector<ReferralPerson>>> ReferralApi::getReferralPeople() {
  // Asks for the first 100 people only; no further page is requested.
  return referralListCall<ReferralPerson>("/referral/people", {{"limit", "100"}, {"offset", "0"}});
}

Task<DataOrFailure<std::vector<ReferralReward>>> ReferralApi::getReferralRewards() {
  return referralListCall<ReferralReward>("/referral/rewards", {{"limit", "100"}, {"offset", "0"}});
}

Task<DataOrFailure<std::vector<ReferralPayout>>> ReferralApi::getReferralPayouts() {
  return referralListCall<ReferralPayout>("/referral/payouts", {});
}

Task<DataOrFailure<Nothing>> ReferralApi::cancelReferralPayout(std::string payoutId) {
  // Percent-encoding leaves dots as they are, so "." and ".." would be resolved as path steps and
  // the request would reach another address. An empty id would address the collection instead of
  // one payout.
  if (payoutId.empty() || payoutId == "." || payoutId == "..")
    co_return DataOrFailure<Nothing>::failure(UserText::translated("unexpected_error"));
  // Encoding keeps the id inside one segment: "a/b" becomes "a%2Fb".
  Task<DataOrFailure<Nothing>> request =
      ShareApi::_shareDelete("/referral/payouts/" + encodeUriComponent(payoutId));
  co_return co_await request;
}

Task<DataOrFailure<ReferralPayout>> ReferralApi::requestReferralPayout(std::string destination,
                                                                       std::string method,
                                                                       double amount) {
  const std::optional<std::string> amountText = _payoutAmountText(amount);
  if (!amountText)
    co_return DataOrFailure<ReferralPayout>::failure(UserText::translated("unexpected_error"));
  // Raw, so the keys keep their order.
  const std::string body = "{\"amount\":" + *amountText +
                           ",\"method\":" + nlohmann::json(method).dump() +
                           ",\"destination\":" + nlohmann::json(destination).dump() + "}";
  // For 12.5 the body begins {"amount":12.5,"method": and goes on with the two texts. They went
  // through dump(), which adds the quotes and escapes those inside. The closure has its own copy,
  // so it can run more than once.
  ShareSend send = [body]() {
    return MyAPI::_client().post(MyAPI::currentBase() + "/referral/payouts",
                                 RequestBody::ofRaw(body, "application/json"),
                                 ShareApi::_shareAuth());
  };
  ShareParse<ReferralPayout> parse = [](const std::optional<nlohmann::json>& reply) {
    if (reply) {
      if (auto payout = ReferralPayout::fromJson(*reply)) return *payout;
    }
    // An accepted request whose reply cannot be read stays a success, since reporting a failure
    // could lead the user to ask for the payout twice.
    return _emptyPayout();
  };
  // A backend text that repeats the card or wallet is not shown (failures are also reported).
  ShareStatusFailure statusFailure =
      [destination](int status,
                    const std::optional<nlohmann::json>& reply) -> std::optional<UserText> {
    // Settled first, so a 409 always gets this text, whatever the body says.
    if (status == 409) return UserText::translated("referral_payout_no_balance");
    const UserText text = referralBodyMessage(status, reply);
    // The empty destination is excluded because find("") matches at position 0 of every text,
    // which would replace each backend message with the general one.
    if (!destination.empty() && text.literal.find(destination) != std::string::npos)
      return MyAPI::_getErrorMessage(status);
    return text;
  };
  Task<DataOrFailure<ReferralPayout>> request = ShareApi::_shareRequest<ReferralPayout>(
      std::move(send), std::move(parse), std::move(statusFailure));
  co_return co_await request;
}

Task<DataOrFailure<ReferralSummary>> ReferralApi::setReferralInvitePlan(std::string plan) {
  ShareStatusFailure statusFailure =
      [](int status, const std::optional<nlohmann::json>&) -> std::optional<UserText> {
    // The two statuses with a meaning of their own for the plan; for others the empty result
    // leaves the text to the shared request.
    if (status == 409) return UserText::translated("invite_tariff_unavailable_error");
    if (status == 400) return UserText::translated("invite_tariff_error");
    return std::nullopt;
  };
  return referralSettings({{"invite_plan", std::move(plan)}}, std::move(statusFailure));
}

Task<DataOrFailure<ReferralSummary>> ReferralApi::setReferralInviteePromo(bool enabled) {
  // No status has a special text here, hence the empty handler.
  return referralSettings({{"invitee_promo", enabled}}, {});
}

}  // namespace quelvo
