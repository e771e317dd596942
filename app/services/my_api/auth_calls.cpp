// Sign-in, sign-up and the identity-provider exchange (they turn credentials into the session), the
// password-reset request and the trial welcome eligibility.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "models/account_info_model.h"
#include "models/lenient_text.h"
#include "services/install_attribution.h"
#include "services/my_api/call_support.h"
#include "services/my_api/error_texts.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/my_api.h"
#include "services/my_api/session_types.h"
#include "services/my_api/state_error.h"
#include "services/my_api/string_member.h"
#include "services/my_api/success_envelope.h"
#include "services/my_api/trial_analytics_owner.h"

namespace quelvo {
namespace {

// Turns the replies and errors of the account calls into results a page can show. The sign-in,
// sign-up and provider calls each need a current authentication attempt, post their credentials
// with it and pass the reply to adoptSignInReply, which stores the session. Errors are caught as
// exception pointers and worded after the handler, with a code beside the text. The password reset
// works without an attempt or a code, and the trial eligibility call answers with defaults instead
// of an error.
constexpr Logger kAuthCallsLog("API");

// The pointer refers to the exception object held by error, so a caller must keep that
// exception_ptr for as long as it uses the result. Null means that there was no error or that it
// was of another type.
const HttpClientError* httpErrorOf(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const HttpClientError& e) {
    return &e;
  } catch (...) {
  }
  return nullptr;
}

// Stable names of the error kinds a sign-in can meet besides HTTP failures; telemetry groups by
// them, so they never depend on the compiler's type names.
std::string errorKindName(const std::exception_ptr& error) {
  // The handlers run from the specific to the general: std::exception has to stay after the types
  // derived from it, or it would catch them first. The JSON library's own out_of_range derives
  // from its json::exception and so counts as "FormatException", not "RangeError".
  try {
    if (error) std::rethrow_exception(error);
  } catch (const StateError&) {
    return "StateError";
  } catch (const OperationTimeout&) {
    return "TimeoutException";
  } catch (const nlohmann::json::exception&) {
    return "FormatException";
  } catch (const std::invalid_argument&) {
    return "ArgumentError";
  } catch (const std::out_of_range&) {
    return "RangeError";
  } catch (const std::bad_alloc&) {
    return "OutOfMemoryError";
  } catch (const std::exception&) {
    return "Exception";
  } catch (...) {
  }
  return "Object";
}

// The server's own message is shown as it came; only the fallback is a key to translate.
UserText messageOr(const nlohmann::json& body, std::string_view fallbackKey) {
  if (auto m = stringMember(body, "message")) return UserText::of(*m);
  return UserText::translated(std::string(fallbackKey));
}

const nlohmann::json& errorBody(const HttpClientError& e) {
  // Static, because the function returns a reference that must still be valid when the error has
  // no response.
  static const nlohmann::json kNone;
  return e.response() ? e.response()->data() : kNone;
}

// The status, the success marker and a string token must all be there. A 200 reply without a token
// is therefore a rejection and never reaches the token store.
bool isSignInSuccess(const HttpResponse& reply) {
  const nlohmann::json& body = reply.data();
  if (reply.status != 200 || !saysSuccess(body)) return false;
  const nlohmann::json* data = jsonMember(body, "data");
  if (data == nullptr || !data->is_object()) return false;
  const nlohmann::json* token = jsonMember(*data, "token");
  return token != nullptr && token->is_string();
}

// A reply the client delivered without an error: a session, or "rejected".
Task<DataOrFailure<Nothing>> adoptSignInReply(HttpResponse reply,
                                              AuthenticationAttemptPtr attempt) {
  if (!isSignInSuccess(reply)) {
    co_return DataOrFailure<Nothing>::failure(messageOr(reply.data(), "unexpected_error"), {},
                                              std::string("rejected"));
  }
  // The reply is moved away here, so nothing after this line may read it. The attempt is passed as
  // a copy of the pointer, since the failure below still needs it.
  Task<bool> storing = MyAPI::_storeTokens(std::move(reply), attempt);
  const bool stored = co_await storing;
  if (stored) co_return DataOrFailure<Nothing>::data();
  // The server accepted the credentials but the session was not stored; the attempt supplies the
  // reason.
  co_return MyAPI::_authenticationCommitFailure(*attempt);
}

// Chooses the wording for an HTTP client error without a status: networkTable names the network
// reason through authFailureMessage, generic uses formatErrorForUser.
enum class NoStatusText { networkTable, generic };

// The failure of a sign-in request that ended in an error.
DataOrFailure<Nothing> signInFailure(const AuthenticationAttempt& attempt,
                                     const std::exception_ptr& error, NoStatusText noStatus) {
  // Asked first: when the attempt accounts for the error, its answer replaces the text and code
  // worked out below.
  if (auto owned = MyAPI::_ownedAuthenticationError(attempt, error)) return *owned;
  const std::string code = MyAPI::authFailureCode(error);
  if (const HttpClientError* e = httpErrorOf(error)) {
    if (!e->status() && noStatus == NoStatusText::generic) {
      return DataOrFailure<Nothing>::failure(MyAPI::formatErrorForUser(error),
                                             failureCauseOf(error), code);
    }
    return DataOrFailure<Nothing>::failure(MyAPI::authFailureMessage(*e), failureCauseOf(error),
                                           code);
  }
  return DataOrFailure<Nothing>::failure(UserText::of(call_support::errorText(error)),
                                         failureCauseOf(error), code);
}

// A sign-in body posted to `path` and its reply adopted; a failure as signInFailure words it.
Task<DataOrFailure<Nothing>> postSignIn(std::string path, nlohmann::ordered_json body,
                                        AuthenticationAttemptPtr attempt, NoStatusText noStatus) {
  // The path, body and attempt are taken by value, so they live in the coroutine's frame while the
  // request is under way; references to a caller's temporaries could dangle by then.
  std::exception_ptr error;
  try {
    Task<HttpResponse> sending =
        call_support::postJson(path, body, MyAPI::_authenticationOptions(attempt));
    HttpResponse reply = co_await sending;
    Task<DataOrFailure<Nothing>> adopting = adoptSignInReply(std::move(reply), attempt);
    // Awaited inside the try, so an error thrown while the session is being stored is worded like
    // one from the request.
    co_return co_await adopting;
  } catch (...) {
    // Comes first in the handler, so that a cancellation passes on to the caller and is not shown
    // as a failed sign-in.
    rethrowIfCancelled();
    error = std::current_exception();
  }
  co_return signInFailure(*attempt, error, noStatus);
}

// The platform's language: the locale name up to its first "_" ("de" of de_DE.UTF-8).
std::string platformLanguage() {
  // This is the usual POSIX order of precedence. The first variable that is set and not empty
  // decides alone: LC_ALL=C gives "en" even when LANG is de_DE.UTF-8.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') continue;
    std::string locale(v);
    // Cuts at the territory, encoding or modifier, whichever comes first: "de_DE.UTF-8" gives
    // "de", and "C.UTF-8" gives "C", which then becomes "en".
    locale = locale.substr(0, locale.find_first_of("_.@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return "en";
    return locale;
  }
  return "en";
}

}  // namespace

UserText MyAPI::authFailureMessage(const HttpClientError& error) {
  // An error with a status is worded from that status; the network reasons below are only for
  // requests that got none.
  if (auto status = error.status()) return _getErrorMessage(*status, true);
  const NetworkFailureReason reason = describeUnreachableFailure(error);
  const ErrorCause& cause = error.cause();
  // A cause of kind None is logged as "-". The cause goes to the log only; the user sees a
  // translated text chosen by the reason.
  const std::string underlying = cause.kind == CauseKind::None
                                     ? std::string("-")
                                     : std::string(cause.typeName()) + ": " + cause.message;
  kAuthCallsLog.sign("❌").debug("auth network failure: {} ({}, {}) {}",
                                 networkFailureReasonName(reason), httpErrorKindName(error.kind()),
                                 underlying, error.message());
  switch (reason) {
    case NetworkFailureReason::hostLookupFailed:
      return UserText::translated("network_host_lookup_failed");
    case NetworkFailureReason::connectionRefused:
      return UserText::translated("network_connection_filtered");
    case NetworkFailureReason::certificateRejected:
      return UserText::translated("network_certificate_rejected");
    case NetworkFailureReason::handshakeInterrupted:
      return UserText::translated("network_tls_interrupted");
    case NetworkFailureReason::timedOut:
      return UserText::translated("connection_timeout_please_try_again");
    case NetworkFailureReason::unreachable:
      // Leaves the switch for the general text below, which also covers a value that no case
      // names.
      break;
  }
  return UserText::translated("no_connection_to_quelvovpn");
}

// Gives "http_401" for a reply with status 401, "net_" and the reason's name for an HTTP error
// without a status, and the errorKindName otherwise. AppErrorMetadata accepts network codes by
// exact name, so a new or renamed reason also needs an entry in kKnownCodes there, or it is
// reduced to "unknown".
std::string MyAPI::authFailureCode(const std::exception_ptr& error) {
  const HttpClientError* e = httpErrorOf(error);
  if (e == nullptr) return errorKindName(error);
  if (auto status = e->status()) return "http_" + std::to_string(*status);
  return "net_" + std::string(networkFailureReasonName(describeUnreachableFailure(*e)));
}

Task<DataOrFailure<Nothing>> MyAPI::signIn(AuthenticationAttemptPtr attempt, std::string email,
                                           std::string password) {
  // A null or superseded attempt is refused before the credentials are put into a request.
  if (!attempt || !attempt->isCurrent()) co_return _authenticationSuperseded();
  nlohmann::ordered_json body;
  body["email"] = std::move(email);
  body["password"] = std::move(password);
  Task<DataOrFailure<Nothing>> signingIn =
      postSignIn("/sign-in", std::move(body), attempt, NoStatusText::networkTable);
  co_return co_await signingIn;
}

Task<nlohmann::ordered_json> MyAPI::signUpBody(std::string confirmPassword, std::string email,
                                               std::string language, std::string password) {
  nlohmann::ordered_json body;
  body["username"] = std::move(email);
  body["new_password"] = std::move(password);
  body["confirm_password"] = std::move(confirmPassword);
  body["language"] = std::move(language);
  body["platform"] = std::string(kClientPlatform);
  Task<std::optional<nlohmann::json>> reading = InstallAttribution::signupPayload();
  // The attribution is awaited before the body is complete, so sign-up waits for it before it
  // posts anything.
  const std::optional<nlohmann::json> attribution = co_await reading;
  // Optional: without an attribution object the key is left out altogether. The text round trip
  // converts the plain JSON value into the ordered type used by the body.
  if (attribution && attribution->is_object()) {
    body["install_attribution"] = nlohmann::ordered_json::parse(attribution->dump());
  }
  co_return body;
}

// The server marks a taken address only in its message text, compared here in lower case: "Email
// Already Registered" matches. If the server's wording changes, signUp falls back to its general
// text for status 400.
bool MyAPI::isEmailTakenResponse(const nlohmann::json* body) {
  if (body == nullptr || !body->is_object()) return false;
  const auto message = stringMember(*body, "message");
  return message && lowerAscii(*message).find("already registered") != std::string::npos;
}

// Follows postSignIn but keeps its own error handling, because a 400 can mean that the address is
// taken. Building the body is inside the try, so a failure to read the attribution also ends as a
// failed sign-up and not as an exception.
Task<DataOrFailure<Nothing>> MyAPI::signUp(AuthenticationAttemptPtr attempt,
                                           std::string confirmPassword, std::string email,
                                           std::string language, std::string password) {
  if (!attempt || !attempt->isCurrent()) co_return _authenticationSuperseded();
  std::exception_ptr error;
  try {
    Task<nlohmann::ordered_json> building = signUpBody(std::move(confirmPassword), std::move(email),
                                                       std::move(language), std::move(password));
    const nlohmann::ordered_json body = co_await building;
    Task<HttpResponse> sending =
        call_support::postJson("/signup", body, _authenticationOptions(attempt));
    HttpResponse reply = co_await sending;
    Task<DataOrFailure<Nothing>> adopting = adoptSignInReply(std::move(reply), attempt);
    co_return co_await adopting;
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  // As in signInFailure, the attempt's own explanation goes before any reading of the HTTP error.
  if (auto owned = _ownedAuthenticationError(*attempt, error)) co_return *owned;
  const std::string code = authFailureCode(error);
  const HttpClientError* e = httpErrorOf(error);
  if (e == nullptr) {
    co_return DataOrFailure<Nothing>::failure(UserText::of(call_support::errorText(error)),
                                              failureCauseOf(error), code);
  }
  const auto status = e->status();
  if (!status)
    co_return DataOrFailure<Nothing>::failure(formatErrorForUser(error), failureCauseOf(error),
                                              code);
  // Both the status and the message must match. Any other 400 goes on to the text for its status
  // and keeps the code "http_400".
  if (*status == 400 && isEmailTakenResponse(&errorBody(*e))) {
    // The page recognises the key itself and translates it.
    co_return DataOrFailure<Nothing>::failure(UserText::of("email_already_registered"),
                                              failureCauseOf(error), std::string("email_taken"));
  }
  co_return DataOrFailure<Nothing>::failure(_getErrorMessage(*status), failureCauseOf(error), code);
}

// Exchanges the provider's code for a session. The redirect address and verifier have to be the
// ones used when the code was requested, as the OAuth code exchange with PKCE demands. The
// language is taken from the system locale, not from the caller.
Task<DataOrFailure<Nothing>> MyAPI::googleDesktopAuth(AuthenticationAttemptPtr attempt,
                                                      std::string code, std::string codeVerifier,
                                                      std::string redirectUri) {
  if (!attempt || !attempt->isCurrent()) co_return _authenticationSuperseded();
  nlohmann::ordered_json body;
  body["code"] = std::move(code);
  body["redirect_uri"] = std::move(redirectUri);
  body["code_verifier"] = std::move(codeVerifier);
  body["language"] = platformLanguage();
  Task<DataOrFailure<Nothing>> signingIn =
      postSignIn("/oauth/google/desktop", std::move(body), attempt, NoStatusText::generic);
  co_return co_await signingIn;
}

Task<DataOrFailure<Nothing>> MyAPI::requestPasswordReset(std::string email) {
  nlohmann::ordered_json body;
  body["email"] = std::move(email);
  std::exception_ptr error;
  try {
    Task<HttpResponse> sending =
        call_support::postJson("/password-reset/request", body, _options());
    const HttpResponse reply = co_await sending;
    const nlohmann::json& data = reply.data();
    // A 200 reply without the success marker is still a failure, worded by the server's message if
    // it has one.
    if (reply.status == 200 && saysSuccess(data)) {
      co_return DataOrFailure<Nothing>::data();
    }
    co_return DataOrFailure<Nothing>::failure(messageOr(data, "unexpected_error"));
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  const HttpClientError* e = httpErrorOf(error);
  if (e == nullptr)
    co_return DataOrFailure<Nothing>::failure(UserText::of(call_support::errorText(error)),
                                              failureCauseOf(error));
  const auto status = e->status();
  if (!status)
    co_return DataOrFailure<Nothing>::failure(formatErrorForUser(error), failureCauseOf(error));
  // For 400 and 500 the server's own message is preferred and the status text is only the
  // fallback; the remaining statuses use the status text alone.
  if (*status == 400) {
    co_return DataOrFailure<Nothing>::failure(
        messageOr(errorBody(*e), "400_bad_request_incorrect_or_missing_parameters"),
        failureCauseOf(error));
  }
  if (*status == 500) {
    co_return DataOrFailure<Nothing>::failure(
        messageOr(errorBody(*e), "500_internal_server_error_unexpected_server_error"),
        failureCauseOf(error));
  }
  co_return DataOrFailure<Nothing>::failure(_getErrorMessage(*status), failureCauseOf(error));
}

// Gives the default value when signed out, on an error and on a reply that does not fit, so a
// caller cannot tell these apart from a plain refusal.
Task<MyAPI::TrialWelcomeEligibility> MyAPI::trialWelcomeEligibility() {
  const TrialWelcomeEligibility none;
  if (!_accessToken()) co_return none;
  // Taken before the request and compared after it, so that an answer for one account is not
  // applied to another that signed in meanwhile.
  const int64_t revision = accountRevision().value();
  try {
    Options options;
    options.headers.set("Authorization", "Bearer " + *_accessToken());
    Task<HttpResponse> sending =
        _client().get(currentBase() + "/subscriptions/trial-eligibility", options);
    const HttpResponse reply = co_await sending;
    const nlohmann::json& body = reply.data();
    if (!_accessToken() || accountRevision().value() != revision || reply.status != 200 ||
        !body.is_object()) {
      co_return none;
    }
    const nlohmann::json* data = jsonMember(body, "data");
    if (data == nullptr || !data->is_object()) co_return none;
    // The owner is noted even when the reply does not say success or the account is not eligible.
    // It is recorded with the revision from before the request, which was just confirmed to be
    // current.
    if (const nlohmann::json* owner = jsonMember(*data, "client_id"); owner && !owner->is_null()) {
      const std::string text = jsonText(*owner);
      if (!text.empty()) noteTrialOfferOwner(text, revision);
    }
    TrialWelcomeEligibility out;
    const nlohmann::json* eligible = jsonMember(*data, "eligible");
    // Needs both the success marker and a JSON true; a string or a number does not make the
    // account eligible.
    out.eligible = saysSuccess(body) && eligible && eligible->is_boolean() && eligible->get<bool>();
    const nlohmann::json* window = jsonMember(*data, "offer_window");
    // offerWindow keeps its default when the key is absent. When it is present, the value is
    // parsed again because explicitlyOff takes a RecordJson, and anything not explicitly off
    // counts as an open window.
    if (window != nullptr) {
      const RecordJson ordered = RecordJson::parse(window->dump());
      out.offerWindow = !explicitlyOff(&ordered);
    }
    co_return out;
  } catch (...) {
    rethrowIfCancelled();
  }
  co_return none;
}

// Makes a full request of its own and drops the offer window, so a caller that needs both values
// should call trialWelcomeEligibility once.
Task<bool> MyAPI::trialWelcomeEligible() {
  Task<TrialWelcomeEligibility> asking = trialWelcomeEligibility();
  co_return (co_await asking).eligible;
}

}  // namespace quelvo
