// AssistantApi: the assistant's endpoints below the API base (no repeat after a 401, since a
// message post must not run twice; a long receive time-out for the model's answer; only a schema 1
// success envelope counts as a reply) and the confirmation of its proposals, by token or by id.
#include "services/my_api/assistant_api.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "features/oskel/oskel_models.h"
#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/ascii_trim.h"
#include "localization/translations.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/state_error.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {
namespace {

// Sends the assistant's requests and the confirmation of its proposals on behalf of one account
// scope. The two paths report trouble differently: confirmAgentProposal turns refusals and failed
// requests into an answer to show, while assistantRequest throws. assistantRequest also checks
// that its scope and the caller's own test still hold once the reply is in, so that a result for a
// replaced account is not handed on.
constexpr Logger kAgentProposalLog("[API]", "⚠️");

// Leaves ok at false and the title at its default, so a caller can show it like an answer from the
// server.
AgentProposalAnswer agentProposalFailure(const char* key) {
  return AgentProposalAnswer{.message = tr(key)};
}

// Only these characters go into the path, so no token can leave its one segment.
bool agentProposalTokenSafe(const std::string& token) {
  // A missing token arrives here as an empty string and fails the length test, which sends
  // confirmAgentProposal on to the id.
  return token.size() >= 32 && token.size() <= 64 &&
         std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
         });
}

}  // namespace

// The token wins over the id when both are usable; a malformed token is not an error as long as
// the id is 1 or more.
Task<AgentProposalAnswer> AssistantApi::confirmAgentProposal(std::optional<int64_t> proposalId,
                                                             std::optional<std::string> token) {
  if (!MyAPI::_accessToken()) co_return agentProposalFailure("session_expired_sign_in_again");
  const std::string trimmed = token ? trimAscii(*token) : std::string();
  std::string path;
  if (agentProposalTokenSafe(trimmed)) {
    path = "/account/proposals/token/" + trimmed + "/confirm";
  } else if (proposalId && *proposalId >= 1) {
    path = "/account/proposals/" + std::to_string(*proposalId) + "/confirm";
  } else {
    co_return agentProposalFailure("unexpected_error");
  }
  try {
    CallerRequestArgs args;
    // The reply's status is not looked at below: the "ok" member of the body decides, so a refusal
    // can bring its own title and message.
    args.acceptHttpStatus = true;
    args.method = "POST";
    args.headers.set("Accept", "application/json");
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + path,
                                             MyAPI::captureAccountRequestScope(), std::move(args));
    const HttpResponse response = co_await sent;
    // A reference into response, which therefore has to outlive every use of body and textOf.
    const nlohmann::json& body = withinJsonDepth(response.data());
    if (!body.is_object()) co_return agentProposalFailure("business_error_network");
    const auto textOf = [&body](const char* key) {
      const nlohmann::json* v = jsonMember(body, key);
      return v != nullptr ? trimAscii(jsonText(*v)) : std::string();
    };
    const nlohmann::json* ok = jsonMember(body, "ok");
    AgentProposalAnswer answer;
    // Only a JSON true confirms; the string "true" or the number 1 leaves ok false.
    answer.ok = ok != nullptr && ok->is_boolean() && ok->get<bool>();
    answer.title = textOf("title");
    // The assignment above has replaced the default title, so an absent or blank one is put back
    // here.
    if (answer.title.empty()) answer.title = "QuelvoVPN";
    answer.message = textOf("message");
    const std::string redirect = textOf("redirect_url");
    if (!redirect.empty()) answer.redirectUrl = redirect;
    co_return answer;
  } catch (...) {
    rethrowIfCancelled();
    // The error's text may name the path, which carries the token: nothing of it is logged.
    kAgentProposalLog.debug("proposal confirm failed");
  }
  // Reached only after a caught error; the other paths have already returned.
  co_return agentProposalFailure("business_error_network");
}

OskelRequestFailure AssistantApi::oskelFailureFromDio(const HttpClientError& error) {
  const auto& response = error.response();
  // Only a connection that failed or timed out while being set up is offered as retryable. Other
  // failures without a response, such as a receive time-out, may come after the request has been
  // delivered, so they go through fromResponse without a status.
  if (!response && (error.kind() == HttpErrorKind::connectionError ||
                    error.kind() == HttpErrorKind::connectionTimeout)) {
    return OskelRequestFailure::retryableFailure();
  }
  if (!response) return OskelRequestFailure::fromResponse(std::nullopt, nullptr);
  const nlohmann::json& body = withinJsonDepth(response->data());
  return OskelRequestFailure::fromResponse(response->status, &body);
}

Task<nlohmann::json> AssistantApi::assistantRequest(std::string path, AssistantRequestArgs args) {
  // The scope is fixed before anything is sent, and both the token test and the later checks use
  // this one copy.
  const AccountRequestScope scope =
      args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  if (!scope.accessToken()) throw OskelFormatError("oskel_sign_in");
  const OwnerTest callerTest = args.isCurrent;
  // Captures copies, so the test stays usable inside the request's callback without referring to
  // this coroutine's locals.
  const auto current = [scope, callerTest] { return commerce::stillCurrent(scope, callerTest); };

  CallerRequestArgs request;
  request.method = args.method;
  if (args.data) {
    request.data = commerce::orderedBody(*args.data);
    request.headers.set("Content-Type", "application/json");
  }
  request.isCurrent = [current]() -> std::optional<bool> { return current(); };
  request.retryAuth = false;
  request.receiveTimeout = kAssistantReceiveTimeout;
  auto sending =
      commerce::sendCaller(MyAPI::currentBase() + "/assistant/" + path, scope, std::move(request));
  const commerce::Sent sent = co_await sending;
  // sendCaller hands the error back as a value. It is rethrown here only to sort it by type: an
  // error that is no HttpClientError leaves this function unchanged.
  if (sent.error) {
    try {
      std::rethrow_exception(sent.error);
    } catch (const HttpClientError& e) {
      // Being superseded takes precedence over the HTTP failure, so a former account's error is
      // not shown to the present one.
      if (!current()) throw StateError(kAccountRequestSuperseded);
      throw oskelFailureFromDio(e);
    }
  }
  // The account may have changed during the wait, so a reply that arrived without an error is
  // tested too.
  if (!current()) throw StateError(kAccountRequestSuperseded);
  const nlohmann::json& body = withinJsonDepth(sent.response->data());
  const nlohmann::json* data = successData(body);
  if (!data) throw OskelFormatError("oskel_unavailable");
  const nlohmann::json* schema = jsonMember(*data, "schema");
  // A number equal to 1, written as an integer or not.
  if (!schema || !schema->is_number() || *schema != 1) {
    throw OskelFormatError("oskel_unavailable");
  }
  // Returns a copy, because data points into sent, which ends with this coroutine.
  co_return *data;
}

}  // namespace quelvo
