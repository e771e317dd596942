#pragma once
// Moving the signed-in account to another e-mail address: the records read from the
// "/account/email-change" replies, the failure codes with their texts, and the gateway over the
// request and token adoption operations of MyAPI. Failures are values, never exceptions.
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "foundation/task.h"
#include "services/my_api/my_api.h"

namespace quelvo {

// An integer of outside JSON: an integer as it is, any other number truncated toward zero, a
// decimal text; nothing for anything else or a value outside 64 bits.
std::optional<int64_t> emailChangeInt(const nlohmann::json& value);

enum class EmailChangeConfirm { password, provider };
const char* emailChangeConfirmName(EmailChangeConfirm confirm);

// A challenge already open on the backend.
struct EmailChangePending {
  std::string challengeId;
  std::string newEmailMasked;
  int64_t expiresIn = 900;
  int64_t resendIn = 0;
  // Nothing unless `value` is an object with a non-empty text "challenge_id".
  static std::optional<EmailChangePending> fromJson(const nlohmann::json& value);
};

struct EmailChangeChallenge {
  std::string challengeId;
  std::string newEmailMasked;
  int64_t expiresIn = 900;
  int64_t resendIn = 60;
  int64_t codeLength = 6;
  static std::optional<EmailChangeChallenge> fromJson(const nlohmann::json& value);
  static EmailChangeChallenge fromPending(const EmailChangePending& pending);
};

struct EmailChangeState {
  std::string email;
  std::string provider = "regular";
  EmailChangeConfirm confirm = EmailChangeConfirm::password;
  bool providerFresh = false;
  bool typoFix = false;
  std::optional<std::chrono::system_clock::time_point> typoFixUntil;
  std::optional<bool> emailVerified;
  std::optional<EmailChangePending> pending;
  int64_t codeTtlSeconds = 900;
  int64_t attemptsPerHour = 3;
  static EmailChangeState fromJson(const nlohmann::json& data);
};

struct EmailChangeConfirmed {
  std::string email;
};

struct EmailChangeFailure {
  std::string errorCode;  // never empty
  std::optional<int64_t> retryAfter;
  std::optional<int64_t> attemptsLeft;

  std::string toString() const { return "EmailChangeFailure(" + errorCode + ")"; }
  // A reply without a usable data object; no status means no reply at all.
  static EmailChangeFailure fromResponse(std::optional<int> status, const nlohmann::json& body);
};

// The page's own failure: the provider sign-in ended in another account.
inline constexpr const char* kEmailChangeOtherAccount = "other_account";

// The translated text of a failure; `provider` is the state's provider ("apple" reads "Apple",
// anything else "Google").
std::string emailChangeFailureText(const EmailChangeFailure& failure, const std::string& provider);
// "Apple" or "Google".
std::string emailChangeProviderName(const std::string& provider);
// The "result" telemetry reports for a failure code.
std::string emailChangeTelemetryResult(const std::string& code);
// Seconds rounded up to whole minutes, held within 1..1440.
int64_t emailChangeMinutes(int64_t seconds);

template <class T>
struct EmailChangeResult {
  std::optional<T> value;
  std::optional<EmailChangeFailure> failure;
  bool ok() const { return value.has_value(); }
  static EmailChangeResult of(T v) { return {std::move(v), std::nullopt}; }
  static EmailChangeResult failed(EmailChangeFailure f) { return {std::nullopt, std::move(f)}; }
};

class EmailChangeApiGateway {
 public:
  using Request = std::function<Task<EmailChangeReply>(std::string method, std::string path,
                                                       std::optional<nlohmann::ordered_json> data)>;
  using AdoptTokens =
      std::function<Task<bool>(std::string access, std::optional<std::string> refresh)>;

  EmailChangeApiGateway(Request request, AdoptTokens adoptTokens);
  // Over MyAPI::emailChangeCall and MyAPI::adoptEmailChangeTokens.
  static EmailChangeApiGateway overMyApi();

  Task<EmailChangeResult<EmailChangeState>> state() const;
  Task<EmailChangeResult<EmailChangeChallenge>> start(std::string language, std::string newEmail,
                                                      std::optional<std::string> password,
                                                      std::string source) const;
  Task<EmailChangeResult<EmailChangeConfirmed>> confirm(std::string challengeId,
                                                        std::string code) const;
  Task<void> cancel(std::string challengeId) const;

  // The data object of a successful reply, or nothing.
  static std::optional<nlohmann::json> _data(const EmailChangeReply& reply);

 private:
  Request request_;
  AdoptTokens adoptTokens_;
};

}  // namespace quelvo
