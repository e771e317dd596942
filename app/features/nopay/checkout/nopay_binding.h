#pragma once
// Carries the trial's identity into requests of the main backend client, which otherwise knows
// nothing of the trial: the binding headers on sign-in, sign-up and identity-provider requests,
// and the two headers that prove a carry-over at checkout. Both hold secrets: nothing here logs
// or prints their values.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/nopay/identity/nopay_trial_store.h"
#include "foundation/task.h"
#include "services/my_api/http/http_interceptor.h"
#include "services/my_api/split_intent_call.h"

namespace quelvo {

// How long a sign-in request waits for the binding headers before it goes without them.
constexpr auto kNopayBindingWait = std::chrono::seconds(2);

// The two headers that let a checkout act for the trial it carries over.
struct NopayCarryoverSession {
  std::string trialHeader;  // "X-Nopay-Trial": "<id>:<secret>"
  std::string deviceKey;    // "X-Nopay-Device-Key"

  // None unless the trial id is above 0 and the credentials' own, the secret is 43 URL-safe
  // base64 characters and the device key 64 lower-case hex digits.
  static std::optional<NopayCarryoverSession> capture(
      const std::optional<NopayTrialCredentials>& credentials, std::string_view deviceKey,
      std::optional<int64_t> trialId);

  // "X-Nopay-Trial" then "X-Nopay-Device-Key".
  std::vector<std::pair<std::string, std::string>> headers() const;
  // The split intent's record of the same two values.
  SplitIntentCarryover carryover() const;
  // Never the values: "NopayCarryoverSession(redacted)".
  std::string toString() const;
  bool operator==(const NopayCarryoverSession&) const = default;
};

enum class NopayAuthMethod { apple, google, emailSignup, emailLogin };
// "apple", "google", "email_signup", "email_login".
std::string_view nopayAuthMethodWire(NopayAuthMethod method);

class NopayAuthBinding {
 public:
  using Headers = std::map<std::string, std::string>;

  // The sign-in method a request path names; none for every other path.
  static std::optional<NopayAuthMethod> methodOf(std::string_view path);
  // The binding headers for a request to that URL: empty unless its path is a sign-in path and
  // the trial's provider answers within `kNopayBindingWait`. Never fails.
  static Task<Headers> headersFor(std::string url);
  // Adds the interceptor to MyAPI's shared client when it is built (at once when it already is).
  static void install();
};

// Adds the binding headers a sign-in request lacks; one instance serves the main client.
class NopayAuthHeadersInterceptor : public HttpInterceptor {
 public:
  Task<void> onRequest(RequestPtr request) override;
};

}  // namespace quelvo
