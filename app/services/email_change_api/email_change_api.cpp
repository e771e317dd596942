/*
 * Sends the email change requests and turns each reply into a typed value or a failure code. The
 * gateway methods build the body and hand copies of the two stored callables to a coroutine, which
 * awaits the reply and passes it through `_data`; a usable object is parsed into its record, and
 * the rest goes to `EmailChangeFailure::fromResponse`. A confirmed change also hands the new
 * tokens to `adoptTokens` before the result is returned. Failure codes then choose the translated
 * text and the telemetry result.
 */
#include "services/email_change_api/email_change_api.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "foundation/json_util.h"
#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {
namespace {

// Codes let through to the caller unchanged; `fromResponse` replaces any other. Each one has its
// own branch in `emailChangeFailureText`, so a code added here without a branch there shows the
// generic text.
constexpr std::array<std::string_view, 12> kBackendCodes = {"invalid_email",
                                                            "same_email",
                                                            "password_required",
                                                            "invalid_password",
                                                            "provider_reauth_required",
                                                            "session_confirmation_required",
                                                            "email_change_rate_limited",
                                                            "account_unavailable",
                                                            "email_change_unavailable",
                                                            "invalid_code",
                                                            "code_expired",
                                                            "email_unavailable"};

// Used only for the text, when a rate-limited failure carries no wait: 3600 seconds read as 60
// minutes.
constexpr int64_t kRateLimitDefaultSeconds = 3600;
constexpr int64_t kMaxMinutes = 1440;

bool isBackendCode(const std::string& code) {
  for (const auto known : kBackendCodes)
    if (known == code) return true;
  return false;
}

// The fallback covers a missing member only; one that is present goes through `jsonText` whatever
// its type.
std::string textOf(const nlohmann::json& object, std::string_view key, std::string fallback = {}) {
  const nlohmann::json* v = jsonMember(object, key);
  return v ? jsonText(*v) : fallback;
}

// The fallback serves both a missing member and one that cannot be read as an integer, so a
// malformed number never fails the whole record.
int64_t intOf(const nlohmann::json& object, std::string_view key, int64_t fallback) {
  const nlohmann::json* v = jsonMember(object, key);
  return v ? emailChangeInt(*v).value_or(fallback) : fallback;
}

// Strict on type: the number 1 or the text "true" counts as false, like a missing member.
bool isTrue(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* v = jsonMember(object, key);
  return v && v->is_boolean() && v->get<bool>();
}

// `confirm` and `cancel` send this id back to name the challenge, so a record without one is of no
// use and is refused by the callers.
std::optional<std::string> challengeIdOf(const nlohmann::json& value) {
  const nlohmann::json* id = jsonMember(value, "challenge_id");
  if (!id || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
  return id->get<std::string>();
}

// The top-level member, else the one inside "data".
std::optional<int64_t> bodyInt(const nlohmann::json& body, std::string_view key) {
  // A top-level member that is not an integer does not end the search: with a null "retry_after"
  // at the top and 90 inside "data", the answer is 90.
  if (const nlohmann::json* v = jsonMember(body, key))
    if (auto n = emailChangeInt(*v)) return n;
  if (const nlohmann::json* data = jsonMember(body, "data"))
    if (const nlohmann::json* v = jsonMember(*data, key)) return emailChangeInt(*v);
  return std::nullopt;
}

// The last run of decimal digits of the text; one pass.
std::optional<int64_t> lastDigitRun(const std::string& text) {
  // Each run overwrites the one before, so "Code 12 is wrong, 2 attempts left" gives 12 and then
  // 2. A last run too large for 64 bits leaves nothing, not the earlier number.
  std::optional<int64_t> last;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    // The check above has already seen a digit at `i`, so the run is never empty and the inner
    // loop always moves forward.
    const size_t begin = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    last = emailChangeInt(nlohmann::json(text.substr(begin, i - begin)));
  }
  return last;
}

// The callable is taken by value so that the coroutine frame owns it; the call can then finish
// after the gateway that began it is gone. The other three calls do the same.
Task<EmailChangeResult<EmailChangeState>> stateCall(EmailChangeApiGateway::Request request) {
  Task<EmailChangeReply> asking = request("GET", "", std::nullopt);
  const EmailChangeReply reply = co_await asking;
  if (auto data = EmailChangeApiGateway::_data(reply))
    co_return EmailChangeResult<EmailChangeState>::of(EmailChangeState::fromJson(*data));
  // An absent body becomes JSON null, which `fromResponse` treats as an empty object. A 2xx reply
  // without a data object also ends here, usually as "error".
  co_return EmailChangeResult<EmailChangeState>::failed(
      EmailChangeFailure::fromResponse(reply.second, reply.first.value_or(nullptr)));
}

Task<EmailChangeResult<EmailChangeChallenge>> startCall(EmailChangeApiGateway::Request request,
                                                        nlohmann::ordered_json body) {
  Task<EmailChangeReply> asking = request("POST", "/start", std::move(body));
  const EmailChangeReply reply = co_await asking;
  // Both the data object and its challenge id are needed. If either is missing, control falls
  // through to the failure below.
  if (auto data = EmailChangeApiGateway::_data(reply))
    if (auto challenge = EmailChangeChallenge::fromJson(*data))
      co_return EmailChangeResult<EmailChangeChallenge>::of(std::move(*challenge));
  co_return EmailChangeResult<EmailChangeChallenge>::failed(
      EmailChangeFailure::fromResponse(reply.second, reply.first.value_or(nullptr)));
}

Task<EmailChangeResult<EmailChangeConfirmed>> confirmCall(
    EmailChangeApiGateway::Request request, EmailChangeApiGateway::AdoptTokens adoptTokens,
    nlohmann::ordered_json body) {
  using Result = EmailChangeResult<EmailChangeConfirmed>;
  Task<EmailChangeReply> asking = request("POST", "/confirm", std::move(body));
  const EmailChangeReply reply = co_await asking;
  // Kept in the coroutine frame because `email` and `access` point into it, and `email` is still
  // read after the adoption has been awaited.
  const std::optional<nlohmann::json> data = EmailChangeApiGateway::_data(reply);
  if (!data)
    co_return Result::failed(
        EmailChangeFailure::fromResponse(reply.second, reply.first.value_or(nullptr)));
  const nlohmann::json* email = jsonMember(*data, "email");
  const nlohmann::json* access = jsonMember(*data, "access_token");
  // Success needs a text address and a non-empty access token. A 2xx reply lacking either is
  // reported as "error", and no tokens are adopted.
  if (!email || !email->is_string() || !access || !access->is_string() ||
      access->get_ref<const std::string&>().empty())
    co_return Result::failed(EmailChangeFailure{.errorCode = "error"});
  // Stays empty when the member is missing or not text; the adoption then runs with the access
  // token alone.
  std::optional<std::string> refresh;
  if (const nlohmann::json* r = jsonMember(*data, "refresh_token"); r && r->is_string())
    refresh = r->get<std::string>();
  // The backend has changed the address whatever the adoption answers.
  Task<bool> adopting = adoptTokens(access->get<std::string>(), std::move(refresh));
  (void)co_await adopting;
  // The address comes from the reply, not from what the user typed.
  co_return Result::of(EmailChangeConfirmed{email->get<std::string>()});
}

// The reply is dropped, so a refused cancel and an accepted one look the same to the caller.
Task<void> cancelCall(EmailChangeApiGateway::Request request, nlohmann::ordered_json body) {
  Task<EmailChangeReply> asking = request("POST", "/cancel", std::move(body));
  (void)co_await asking;
}

}  // namespace

std::optional<int64_t> emailChangeInt(const nlohmann::json& value) {
  // Must come before the signed test: the JSON library answers true to `is_number_integer` for
  // unsigned values too, and reading one above the signed maximum there would not keep its value.
  if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    // Truncating first means 2.9 gives 2 and -2.9 gives -2. NaN and infinities pass through
    // `trunc` and are caught by the finite test, since casting them or an out-of-range value to an
    // integer is undefined.
    const double d = std::trunc(value.get<double>());
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
      return std::nullopt;
    return static_cast<int64_t>(d);
  }
  // Booleans, null, arrays and objects fall past this to nothing.
  if (value.is_string()) return jsonInteger(value);
  return std::nullopt;
}

const char* emailChangeConfirmName(EmailChangeConfirm confirm) {
  return confirm == EmailChangeConfirm::provider ? "provider" : "password";
}

namespace {

// The fields a pending change and a new challenge share; none without a challenge id.
template <class Challenge>
std::optional<Challenge> challengeFromJson(const nlohmann::json& value) {
  // Works for any type with these four fields. Numbers missing from the JSON keep the type's own
  // defaults, so an absent "resend_in" gives 0 for a pending change but 60 for a new challenge.
  if (!value.is_object()) return std::nullopt;
  auto id = challengeIdOf(value);
  if (!id) return std::nullopt;
  Challenge out;
  out.challengeId = std::move(*id);
  out.newEmailMasked = textOf(value, "new_email_masked");
  out.expiresIn = intOf(value, "expires_in", out.expiresIn);
  out.resendIn = intOf(value, "resend_in", out.resendIn);
  return out;
}

}  // namespace

std::optional<EmailChangePending> EmailChangePending::fromJson(const nlohmann::json& value) {
  return challengeFromJson<EmailChangePending>(value);
}

std::optional<EmailChangeChallenge> EmailChangeChallenge::fromJson(const nlohmann::json& value) {
  std::optional<EmailChangeChallenge> c = challengeFromJson<EmailChangeChallenge>(value);
  // Only a new challenge carries a code length; without a readable one it stays 6.
  if (c) c->codeLength = intOf(value, "code_length", c->codeLength);
  return c;
}

// A pending change has no code length, so 6 is filled in here. The remaining times are copied as
// they were read, not counted down.
EmailChangeChallenge EmailChangeChallenge::fromPending(const EmailChangePending& pending) {
  return EmailChangeChallenge{.challengeId = pending.challengeId,
                              .newEmailMasked = pending.newEmailMasked,
                              .expiresIn = pending.expiresIn,
                              .resendIn = pending.resendIn,
                              .codeLength = 6};
}

// Never fails: a value that is not an object gives the default state, and each unreadable member
// keeps its own default.
EmailChangeState EmailChangeState::fromJson(const nlohmann::json& data) {
  EmailChangeState s;
  if (!data.is_object()) return s;
  s.email = textOf(data, "email");
  s.provider = textOf(data, "provider", s.provider);
  // Only the exact text "provider" selects the provider; a missing or unknown value means the
  // password.
  s.confirm = textOf(data, "confirm") == "provider" ? EmailChangeConfirm::provider
                                                    : EmailChangeConfirm::password;
  s.providerFresh = isTrue(data, "provider_fresh");
  s.typoFix = isTrue(data, "typo_fix");
  if (const nlohmann::json* until = jsonMember(data, "typo_fix_until"))
    if (auto date = parseLenientDate(jsonText(*until))) s.typoFixUntil = date->time;
  // Three states: anything but a boolean leaves this empty, which callers can tell apart from an
  // explicit false.
  if (const nlohmann::json* v = jsonMember(data, "email_verified"); v && v->is_boolean())
    s.emailVerified = v->get<bool>();
  // A pending entry without a challenge id reads as no pending change, and the rest of the state
  // is still used.
  if (const nlohmann::json* pending = jsonMember(data, "pending"))
    s.pending = EmailChangePending::fromJson(*pending);
  s.codeTtlSeconds = intOf(data, "code_ttl_seconds", s.codeTtlSeconds);
  s.attemptsPerHour = intOf(data, "attempts_per_hour", s.attemptsPerHour);
  return s;
}

EmailChangeFailure EmailChangeFailure::fromResponse(std::optional<int> status,
                                                    const nlohmann::json& reply) {
  // Without a status the body is not looked at.
  if (!status) return EmailChangeFailure{.errorCode = "network"};
  static const nlohmann::json kEmpty = nlohmann::json::object();
  const nlohmann::json& limited = withinJsonDepth(reply);
  const nlohmann::json& body = limited.is_object() ? limited : kEmpty;
  EmailChangeFailure f;
  const nlohmann::json* code = jsonMember(body, "error_code");
  // A known code wins over the status: a 404 carrying "code_expired" stays "code_expired". With an
  // unknown or missing code, a 404 becomes "not_supported" and a 500 becomes "error".
  if (code && code->is_string() && isBackendCode(code->get<std::string>())) {
    f.errorCode = code->get<std::string>();
  } else {
    f.errorCode = *status == 404 ? "not_supported" : "error";
  }
  // Read after the code is settled, because the search in the message applies to "invalid_code"
  // alone. There "2 attempts left" gives 2; in other failures a number in the message may mean
  // something else.
  f.attemptsLeft = bodyInt(body, "attempts_left");
  if (!f.attemptsLeft && f.errorCode == "invalid_code")
    f.attemptsLeft = lastDigitRun(textOf(body, "message"));
  f.retryAfter = bodyInt(body, "retry_after");
  return f;
}

std::string emailChangeProviderName(const std::string& provider) {
  return provider == "apple" ? "Apple" : "Google";
}

int64_t emailChangeMinutes(int64_t seconds) {
  // Rounds up by the remainder instead of adding 59 first, which could overflow near the 64-bit
  // maximum. 61 gives 2 and 120 gives 2; zero and negative values give 0, which the clamp lifts to
  // 1, and 90000 gives 1500, cut to 1440.
  const int64_t minutes = seconds <= 0 ? 0 : seconds / 60 + (seconds % 60 != 0 ? 1 : 0);
  return std::clamp<int64_t>(minutes, 1, kMaxMinutes);
}

// `provider` matters only for the sign-in text. Codes are compared exactly, and one without a
// branch gets the generic text at the end.
std::string emailChangeFailureText(const EmailChangeFailure& failure, const std::string& provider) {
  const std::string& code = failure.errorCode;
  if (code == "provider_reauth_required")
    return tr(TrKey("email_change_reauth_text"), {{"provider", emailChangeProviderName(provider)}});
  if (code == "email_change_rate_limited")
    return tr(TrKey("email_change_err_rate_limited"),
              {{"minutes", std::to_string(emailChangeMinutes(
                               failure.retryAfter.value_or(kRateLimitDefaultSeconds)))}});
  if (code == "invalid_code") {
    // Tests for presence, not for a positive number, so 0 attempts left still gives the text with
    // a count.
    if (failure.attemptsLeft)
      return tr(TrKey("email_change_err_invalid_code"),
                {{"count", std::to_string(*failure.attemptsLeft)}});
    return tr(TrKey("email_change_err_invalid_code_plain"));
  }
  if (code == "invalid_email") return tr(TrKey("email_change_err_invalid_email"));
  if (code == "same_email") return tr(TrKey("email_change_err_same_email"));
  if (code == "password_required") return tr(TrKey("email_change_err_password_required"));
  if (code == "invalid_password") return tr(TrKey("email_change_err_invalid_password"));
  if (code == "session_confirmation_required") return tr(TrKey("email_change_err_session"));
  if (code == "account_unavailable") return tr(TrKey("email_change_err_account_unavailable"));
  // "not_supported" is made in `fromResponse` from a 404 and shares the text of the backend's own
  // code.
  if (code == "email_change_unavailable" || code == "not_supported")
    return tr(TrKey("email_change_err_unavailable"));
  if (code == "code_expired") return tr(TrKey("email_change_err_code_expired"));
  if (code == "email_unavailable") return tr(TrKey("email_change_err_email_unavailable"));
  if (code == "network") return tr(TrKey("email_change_err_network"));
  if (code == kEmailChangeOtherAccount) return tr(TrKey("email_change_err_other_account"));
  return tr(TrKey("email_change_err_generic"));
}

// Keeps the telemetry values few: five codes pass as they are, the rate limit is shortened, and
// the rest, "network" and "same_email" included, become "error".
std::string emailChangeTelemetryResult(const std::string& code) {
  if (code == "invalid_password" || code == "provider_reauth_required" || code == "invalid_code" ||
      code == "code_expired" || code == "email_unavailable")
    return code;
  if (code == "email_change_rate_limited") return "rate_limited";
  return "error";
}

EmailChangeApiGateway::EmailChangeApiGateway(Request request, AdoptTokens adoptTokens)
    : request_(std::move(request)), adoptTokens_(std::move(adoptTokens)) {}

EmailChangeApiGateway EmailChangeApiGateway::overMyApi() {
  return EmailChangeApiGateway(
      [](std::string method, std::string path, std::optional<nlohmann::ordered_json> data) {
        return MyAPI::emailChangeCall(std::move(method), std::move(path), std::move(data));
      },
      [](std::string access, std::optional<std::string> refresh) {
        return MyAPI::adoptEmailChangeTokens(std::move(access), std::move(refresh));
      });
}

std::optional<nlohmann::json> EmailChangeApiGateway::_data(const EmailChangeReply& reply) {
  // Needs a body, a status and a status within 200..299; a missing status fails before it is
  // dereferenced.
  if (!reply.first || !reply.second || *reply.second < 200 || *reply.second > 299)
    return std::nullopt;
  const nlohmann::json* data = successData(withinJsonDepth(*reply.first));
  if (!data) return std::nullopt;
  // Returns a copy, because the pointer leads into data the reply owns.
  return *data;
}

Task<EmailChangeResult<EmailChangeState>> EmailChangeApiGateway::state() const {
  return stateCall(request_);
}

Task<EmailChangeResult<EmailChangeChallenge>> EmailChangeApiGateway::start(
    std::string language, std::string newEmail, std::optional<std::string> password,
    std::string source) const {
  // The ordered type keeps members in the order they are inserted, so the sequence of these lines
  // is the sequence in the body.
  nlohmann::ordered_json ordered = nlohmann::ordered_json::object();
  ordered["new_email"] = std::move(newEmail);
  // An empty password is left out, just as if none had been given.
  if (password && !password->empty()) ordered["password"] = std::move(*password);
  ordered["language"] = canonicalLanguageCode(language);
  ordered["source"] = std::move(source);
  return startCall(request_, std::move(ordered));
}

Task<EmailChangeResult<EmailChangeConfirmed>> EmailChangeApiGateway::confirm(
    std::string challengeId, std::string code) const {
  return confirmCall(
      request_, adoptTokens_,
      nlohmann::ordered_json{{"challenge_id", std::move(challengeId)}, {"code", std::move(code)}});
}

Task<void> EmailChangeApiGateway::cancel(std::string challengeId) const {
  return cancelCall(request_, nlohmann::ordered_json{{"challenge_id", std::move(challengeId)}});
}

}  // namespace quelvo
