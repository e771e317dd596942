// KestrixApi::kestrixRequest: the premium enrolment steps, owned by the account that began them.
// Every check point requires the scope first, then the caller's test.
#include <nlohmann/json.hpp>

#include "features/business/corporate_activity_notice.h"
#include "foundation/json_util.h"
#include "foundation/scheduler.h"
#include "localization/text_case.h"
#include "models/lenient_text.h"
#include "models/wire_name_table.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/my_api/uri_component.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {
namespace {

constexpr size_t kSourceTextChars = 200;

KestrixEnrolmentHooks& enrolment() { return lastingProcessInstance<KestrixEnrolmentHooks>(); }

std::string_view withoutLeadingBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && g_ascii_isspace(text[i])) ++i;
  return text.substr(i);
}

// At most `limit` UTF-8 code points.
std::string firstCharacters(std::string_view text, size_t limit) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) {
      return std::string(text.substr(0, i));
    }
  }
  return std::string(text);
}

// A text reply whose first non-blank character is "{" is decoded; one that does not decode stays.
void decodeTextReply(HttpResponse& response) {
  if (response.hasJson() || response.stream) return;
  if (withoutLeadingBlanks(response.text).substr(0, 1) != "{") return;
  nlohmann::json parsed = parseJsonBounded(response.text);
  if (parsed.is_discarded()) return;
  response.json = std::make_shared<const nlohmann::json>(std::move(parsed));
  response.text.clear();
}

const nlohmann::json* dataObject(const HttpResponse& response) {
  if (!response.hasJson() || !response.json->is_object()) return nullptr;
  const nlohmann::json* data = jsonMember(*response.json, "data");
  return data && data->is_object() ? data : nullptr;
}

std::string bodySummary(const HttpResponse& response) {
  if (response.hasJson()) {
    return response.json->is_object() ? "map without data" : response.json->type_name();
  }
  if (response.text.empty()) return "no body";
  const std::string_view text = withoutLeadingBlanks(response.text);
  if (!text.empty() && (text.front() == '{' || text.front() == '[')) {
    return "json text " + std::to_string(response.text.size()) + " chars";
  }
  return firstCharacters(text, kSourceTextChars);
}

std::string sourceText(const HttpResponse& response) {
  return "HTTP " + std::to_string(response.status) + " " +
         response.headers.get("content-type").value_or("-") + " " + bodySummary(response);
}

bool worthRetrying(const HttpClientError& error) {
  if (!error.response()) return error.kind() != HttpErrorKind::cancel;
  return error.response()->status >= 500 || error.cause().kind == CauseKind::HttpProtocol;
}

bool failedBeforeTransmission(const HttpClientError& error) {
  if (error.response()) return false;
  if (error.kind() == HttpErrorKind::connectionTimeout) return true;
  if (!error.cause().isSocket()) return false;
  const std::string message = lowerAscii(error.cause().message);
  for (const char* part : {"failed host lookup", "no address associated with hostname",
                           "nodename nor servname provided"}) {
    if (message.find(part) != std::string::npos) return true;
  }
  return false;
}

void afterEnrolment(const std::string& serviceId, const HttpResponse& response,
                    const nlohmann::json& data) {
  const KestrixEnrolmentHooks hooks = enrolment();
  if (hooks.rememberEnrolled) hooks.rememberEnrolled(serviceId, data);
  if (hooks.recordEntryCandidates) {
    const nlohmann::json* candidates = jsonMember(*response.json, "entry_candidates");
    hooks.recordEntryCandidates(serviceId, candidates ? *candidates : nlohmann::json());
  }
  if (hooks.reportSplitExits) {
    const std::string header = response.headers.get("x-quelvo-split-unavailable").value_or("");
    const std::vector<std::string> ids = hooks.parseSplitExitHeader
                                             ? hooks.parseSplitExitHeader(header)
                                             : std::vector<std::string>();
    hooks.reportSplitExits(serviceId, ids);
  }
}

constexpr MemberNames<4> kTokenRefreshOutcomeNames{"failed", "refreshed", "sessionEnded",
                                                   "unreachable"};

}  // namespace

std::string_view tokenRefreshOutcomeName(TokenRefreshOutcome outcome) {
  return memberName(kTokenRefreshOutcomeNames, outcome, "failed");
}

SessionRefreshFailed::SessionRefreshFailed(TokenRefreshOutcome outcome)
    : std::runtime_error("SessionRefreshFailed(" + std::string(tokenRefreshOutcomeName(outcome)) +
                         ")"),
      outcome(outcome) {}

KestrixEnrolmentHooks& KestrixApi::enrolmentHooks() { return enrolment(); }

Task<void> MyAPI::ensureFreshToken(OwnerTest isCurrent) {
  const auto require = [&isCurrent] {
    if (isCurrent && isCurrent() == std::optional<bool>(false)) {
      throw StateError(kAccountRequestSuperseded);
    }
  };
  require();
  const auto expiry = accessTokenExpiry();
  if (!_accessToken() || !expiry || *expiry > scheduler().wallNow() + std::chrono::seconds(60)) {
    co_return;
  }
  if (const auto refresh = hooks().session.refreshToken) {
    std::function<bool()> test;
    if (isCurrent) test = [isCurrent] { return isCurrent().value_or(true); };
    Task<RefreshOutcome> refreshing = refresh(test);
    co_await refreshing;
  }
  require();
}

Task<void> KestrixApi::_refreshForKestrix(AccountRequestScope scope,
                                          std::function<bool()> stillCurrent,
                                          std::string sentAuthorization) {
  const auto check = [&] {
    scope.requireCurrent();
    if (!stillCurrent()) throw StateError(kKestrixRequestSuperseded);
  };
  for (int pass = 1;; ++pass) {
    check();
    RefreshOutcome outcome;
    const auto& session = MyAPI::hooks().session;
    if (pass == 1 && session.alreadyRotatedSince &&
        session.alreadyRotatedSince(sentAuthorization)) {
      outcome = RefreshOutcome{true, std::nullopt, TokenRefreshOutcome::refreshed};
    } else if (const auto refresh = session.refreshToken) {
      Task<RefreshOutcome> refreshing =
          refresh([scope, stillCurrent] { return scope.isCurrent() && stillCurrent(); });
      outcome = co_await refreshing;
    }
    check();
    if (outcome.success) co_return;
    if (outcome.outcome != TokenRefreshOutcome::unreachable || pass >= kKestrixRequestTries) {
      throw SessionRefreshFailed(outcome.outcome);
    }
    Task<void> pause = sleep(pass == 1 ? kKestrixFirstRefreshPause : kKestrixSecondRefreshPause);
    co_await pause;
  }
}

Task<KestrixOwnedWireReply> KestrixApi::_kestrixRequestReply(std::string serviceId,
                                                             std::string action,
                                                             nlohmann::json body,
                                                             KestrixAuthorizationPtr authorization,
                                                             int64_t expectedAccountRevision,
                                                             std::function<bool()> isCurrent) {
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope(expectedAccountRevision);
  const std::function<bool()> callerHolds = [isCurrent] { return !isCurrent || isCurrent(); };
  const auto check = [&] {
    scope.requireCurrent();
    if (!callerHolds()) throw StateError(kKestrixRequestSuperseded);
  };
  check();
  const nlohmann::json payload = body;
  if (action != "challenge" && action != "enroll") throw std::invalid_argument(kKestrixActionError);
  const bool challenge = action == "challenge";

  check();
  const OwnerTest ownerTest = [scope, callerHolds]() -> std::optional<bool> {
    return scope.isCurrent() && callerHolds();
  };
  Task<void> freshening = MyAPI::ensureFreshToken(ownerTest);
  co_await freshening;
  check();

  const std::string url =
      MyAPI::currentBase() + "/services/" + encodeUriComponent(serviceId) + "/kestrix/" + action;
  const auto optionsFor = [&](bool retryable) {
    AccountOptionsArgs args;
    args.authorization = authorization;
    args.isCurrent = ownerTest;
    args.headers.set("X-Quelvo-Capabilities", "kestrix_extra_port");
    if (const auto port = KestrixApi::getKestrixPortOverride(serviceId)) {
      args.headers.set("X-Quelvo-Kestrix-Port", *port);
    }
    const int64_t version =
        CorporateActivityNotice::acceptedVersion(serviceId, expectedAccountRevision);
    if (version > 0) args.headers.set("X-Corporate-Activity-Version", std::to_string(version));
    args.sendTimeout = challenge ? kKestrixChallengeSendTimeout : kKestrixEnrollSendTimeout;
    args.receiveTimeout =
        challenge ? kKestrixChallengeReceiveTimeout : kKestrixEnrollReceiveTimeout;
    if (retryable) args.extra.setFlag(request_flag::kAuthRetryable);
    if (challenge) args.extra.setFlag(request_flag::kIdempotentRetry);
    Options options = MyAPI::_accountOptions(scope, std::move(args));
    options.method = "POST";
    return options;
  };

  std::optional<HttpResponse> answer;
  for (int attempt = 1; !answer; ++attempt) {
    check();
    std::optional<HttpResponse> response;
    std::exception_ptr error;
    try {
      Task<HttpResponse> sending =
          MyAPI::_client().request(url, optionsFor(true), RequestBody::ofJson(payload));
      response = co_await sending;
    } catch (...) {
      error = std::current_exception();
    }
    check();

    if (response) {
      decodeTextReply(*response);
      if (!dataObject(*response) && challenge && attempt < kKestrixRequestTries) {
        Task<void> pause = sleep(kKestrixRetryPauseStep * attempt);
        co_await pause;
        continue;
      }
      answer = std::move(response);
      break;
    }
    const HttpClientError* transport = asHttpClientError(error);
    if (!transport) std::rethrow_exception(error);
    if (transport->status() == std::optional<int>(401)) {
      std::exception_ptr refused;
      try {
        Task<void> refreshing = _refreshForKestrix(
            scope, callerHolds,
            transport->request() ? MyAPI::_sentAuthorization(*transport->request()) : "");
        co_await refreshing;
      } catch (...) {
        refused = std::current_exception();
      }
      if (refused) {
        MyAPI::_finishDeferredAuthError(transport, nullptr);
        std::rethrow_exception(refused);
      }
      check();
      Task<HttpResponse> resending =
          MyAPI::_client().request(url, optionsFor(false), RequestBody::ofJson(payload));
      answer = co_await resending;
      check();
      decodeTextReply(*answer);
      break;
    }
    const bool again =
        attempt < kKestrixRequestTries &&
        (challenge ? worthRetrying(*transport) : failedBeforeTransmission(*transport));
    if (!again) std::rethrow_exception(error);
    Task<void> pause = sleep(kKestrixRetryPauseStep * attempt);
    co_await pause;
  }

  check();
  const nlohmann::json* data = dataObject(*answer);
  if (!data) throw KestrixResponseFormatError(sourceText(*answer));
  KestrixOwnedWireReply reply{*data, std::nullopt};
  if (const nlohmann::json* authority = jsonMember(*answer->json, "native_start_authority")) {
    reply.nativeStartAuthority = *authority;
  }
  if (!challenge) afterEnrolment(serviceId, *answer, reply.data);
  co_return reply;
}

Task<KestrixRequestResult> KestrixApi::kestrixRequest(std::string serviceId, std::string action,
                                                      nlohmann::json body,
                                                      int64_t expectedAccountRevision,
                                                      std::function<bool()> isCurrent,
                                                      KestrixAuthorizationPtr authorization) {
  KestrixRequestResult result;
  try {
    Task<KestrixOwnedWireReply> requesting = _kestrixRequestReply(
        std::move(serviceId), std::move(action), std::move(body), std::move(authorization),
        expectedAccountRevision, std::move(isCurrent));
    result.data = (co_await requesting).data;
  } catch (const KestrixResponseFormatError& e) {
    result.failure = e.what();
    result.source = e.source;
  } catch (const SessionRefreshFailed& e) {
    result.failure = e.what();
    result.refresh = e.outcome;
  } catch (const HttpClientError& e) {
    result.failure = e.what();
    result.transportError = e;
  } catch (const std::exception& e) {
    result.failure = e.what();
  }
  co_return result;
}

}  // namespace quelvo
