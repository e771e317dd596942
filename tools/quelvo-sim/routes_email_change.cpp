// Moving the signed-in account to another e-mail address. The code that a real backend mails to
// the new address is printed in the simulator's log instead; the confirmed change answers with
// new tokens of the same account.
#include <fmt/core.h>
#include <glib.h>

#include <map>
#include <mutex>

#include "sim_routes.h"

namespace {

using nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

// Sent to the client as both "code_ttl_seconds" and "expires_in", so the two answers agree on 900
// seconds.
constexpr int kCodeTtlSeconds = 900;
constexpr int kResendSeconds = 60;
// Wrong codes allowed per challenge. The first four answer 422 with "attempts_left" 4, 3, 2 and 1;
// the fifth removes the challenge and answers 410.
constexpr int kCodeAttempts = 5;

struct RoutesEmailChangeChallenge {
  std::string id;
  std::string newEmail;
  std::string code;
  int attemptsLeft = kCodeAttempts;
};

// Open challenges by account e-mail (folded).
struct Challenges {
  // Guards byAccount and next. Handlers hold it just for the map work and release it before they
  // call into the world.
  std::mutex mu;
  // The key is the account's current address, so an account has at most one open challenge and a
  // new start replaces the earlier one.
  std::map<std::string, RoutesEmailChangeChallenge> byAccount;
  int next = 1;
};

// A body that is no object, a missing key and a value of another type all read as "". The
// contains() test has to come first, because operator[] on a const json requires the key to exist.
std::string routesEmailChangeText(const json& body, const char* key) {
  return body.is_object() && body.contains(key) && body[key].is_string()
             ? body[key].get<std::string>()
             : "";
}

// Folds A-Z only and ignores the locale; other bytes stay as they are. Both the map keys and the
// same-address test go through it, so they agree on what counts as equal.
std::string folded(std::string s) {
  for (char& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

std::string masked(const std::string& email) {
  const size_t at = email.find('@');
  if (at == std::string::npos || at == 0) return email;
  return email.substr(0, 1) + "***" + email.substr(at);
}

// Any value but "google" and "apple", a missing one included, counts as "regular", and that
// decides whether start asks for a password.
std::string provider(const SimAccount& account) {
  const std::string p =
      account.info.is_object() ? account.info.value("registration_provider", "") : "";
  return p == "google" || p == "apple" ? p : "regular";
}

// The extra fields are merged last, so one named like a standard field would replace it. Confirm
// uses this to add "attempts_left".
FakeResponse failure(int status, const std::string& code, json extra = json::object()) {
  json body = {{"status", "error"}, {"error_code", code}, {"message", code}};
  for (auto& [k, v] : extra.items()) body[k] = v;
  return FakeResponse::json(status, body);
}

// resendIn is 60 right after a start and 0 when the GET route reports a pending challenge.
json challengeJson(const RoutesEmailChangeChallenge& c, int resendIn) {
  return {{"challenge_id", c.id},
          {"new_email_masked", masked(c.newEmail)},
          {"expires_in", kCodeTtlSeconds},
          {"resend_in", resendIn},
          {"code_length", 6}};
}

// The upper bound is exclusive, so the number is 0 to 999999. Zero padding turns 42 into "000042",
// which keeps the promised "code_length" of 6.
std::string newCode() { return fmt::format("{:06d}", g_random_int_range(0, 1000000)); }

}  // namespace

QUELVO_SIM_ROUTES(email_change) {
  auto& world = sim.world;
  // Each handler captures a copy of this pointer, which keeps the challenges alive after the
  // registration function returns.
  auto open = std::make_shared<Challenges>();

  sim.backend.on(
      "GET", "/account/email-change",
      sim.signedIn([open](const FakeRequest&, const SimSession&, const SimAccount& account) {
        const std::string p = provider(account);
        json data = {{"email", account.email},
                     {"provider", p},
                     {"confirm", p == "regular" ? "password" : "provider"},
                     {"provider_fresh", false},
                     {"typo_fix", false},
                     {"email_verified", true},
                     {"code_ttl_seconds", kCodeTtlSeconds},
                     {"attempts_per_hour", 3}};
        std::lock_guard lock(open->mu);
        if (auto it = open->byAccount.find(folded(account.email)); it != open->byAccount.end()) {
          data["pending"] = challengeJson(it->second, 0);
          data["pending"].erase("code_length");
        }
        return FakeResponse::success(data);
      }));

  sim.backend.on(
      "POST", "/account/email-change/start",
      sim.signedIn(
          [open, &world](const FakeRequest& r, const SimSession&, const SimAccount& account) {
            const json body = r.json();
            const std::string to = routesEmailChangeText(body, "new_email");
            if (to.find('@') == std::string::npos) return failure(422, "invalid_email");
            // Compared folded, so a change of letter case alone is refused too.
            if (folded(to) == folded(account.email)) return failure(422, "same_email");
            // The same split as "confirm" in the GET answer: "regular" accounts repeat their
            // password here.
            if (provider(account) == "regular") {
              const std::string password = routesEmailChangeText(body, "password");
              if (password.empty()) return failure(422, "password_required");
              if (password != account.password) return failure(401, "invalid_password");
            }
            if (world.account(to)) return failure(409, "email_unavailable");
            // Declared outside the locked block, so the log line and the answer use a copy once
            // the lock is released.
            RoutesEmailChangeChallenge c;
            {
              std::lock_guard lock(open->mu);
              c = RoutesEmailChangeChallenge{"ec-" + std::to_string(open->next++), to, newCode()};
              // Overwriting gives a fresh id, code and attempt count. The earlier id then no
              // longer matches in confirm or cancel.
              open->byAccount[folded(account.email)] = c;
            }
            fmt::print(stderr, "quelvo-sim: e-mail change code for {}: {}\n", to, c.code);
            return FakeResponse::success(challengeJson(c, kResendSeconds));
          }));

  sim.backend.on("POST", "/account/email-change/confirm",
                 sim.signedIn([open, &world](const FakeRequest& r, const SimSession&,
                                             const SimAccount& account) {
                   const json body = r.json();
                   RoutesEmailChangeChallenge c;
                   {
                     std::lock_guard lock(open->mu);
                     auto it = open->byAccount.find(folded(account.email));
                     // No challenge and a different id get the same answer. Stored ids look like
                     // "ec-1" and are never empty, so a body without "challenge_id" can't match.
                     if (it == open->byAccount.end() ||
                         it->second.id != routesEmailChangeText(body, "challenge_id"))
                       return failure(410, "code_expired");
                     if (it->second.code != routesEmailChangeText(body, "code")) {
                       const int left = --it->second.attemptsLeft;
                       if (left <= 0) {
                         open->byAccount.erase(it);
                         return failure(410, "code_expired");
                       }
                       return failure(422, "invalid_code", {{"attempts_left", left}});
                     }
                     // Copied before the erase, which invalidates the iterator.
                     c = it->second;
                     // The challenge is used up before the move is tried, so after a 409 from
                     // changeEmail the client has to start again.
                     open->byAccount.erase(it);
                   }
                   // The address was free at start but may have been taken since, so the result is
                   // checked again here.
                   if (!world.changeEmail(account.email, c.newEmail))
                     return failure(409, "email_unavailable");
                   // Read again under the new address, so that the session opens for the moved
                   // account.
                   const auto moved = world.account(c.newEmail);
                   if (!moved) return failure(500, "account_unavailable");
                   const SimSession session = world.openSession(*moved);
                   return FakeResponse::success({{"email", c.newEmail},
                                                 {"access_token", world.accessTokenFor(session)},
                                                 {"refresh_token", session.refreshToken}});
                 }));

  sim.backend.on(
      "POST", "/account/email-change/cancel",
      sim.signedIn([open](const FakeRequest& r, const SimSession&, const SimAccount& account) {
        // Cancel succeeds even when nothing matches, so repeating it does no harm. The id test
        // keeps a late cancel of a replaced challenge from removing the newer one.
        std::lock_guard lock(open->mu);
        auto it = open->byAccount.find(folded(account.email));
        if (it != open->byAccount.end() &&
            it->second.id == routesEmailChangeText(r.json(), "challenge_id"))
          open->byAccount.erase(it);
        return FakeResponse::success();
      }));
}
