// Signing in with a password or a device link, and signing out.
#include <sys/random.h>

#include <algorithm>
#include <cerrno>

#include "internal/api/auth.h"
#include "internal/api/client.h"
#include "internal/base/base64.h"
#include "internal/base/format.h"

namespace quelvovpn::api {

namespace {

const base::Error ErrApprovedWithoutTokens =
    base::newError("the link was approved but no tokens came back");

// A missing key, a value of another type and a reply that is no object all give "", which the
// token and link id checks treat as not sent.
std::string textAt(const Json& j, const char* key) {
  if (!j.is_object()) return "";
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t intAt(const Json& j, const char* key) {
  if (!j.is_object()) return 0;
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace

// Zero and negative values, and so fields intAt could not read, take the fallback. The cap comes
// before the conversion because 64-bit nanoseconds overflow above roughly 9.2 billion seconds.
std::chrono::nanoseconds linkSpan(std::int64_t seconds, std::chrono::nanoseconds fallback) {
  if (seconds <= 0) return fallback;
  return std::chrono::seconds(std::min(seconds, kLongestLinkSeconds));
}

base::Result<std::string> NewDeviceSecret() {
  std::string bytes(kDeviceSecretBytes, '\0');
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked, so the loop continues at the offset reached. A
  // signal (EINTR) just repeats the call; another error yields no secret at all.
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::errorf("reading secure random bytes: %w", base::sysError("getrandom", errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return base::encodeBase64(bytes, base::Base64::RawURL);
}

base::Error Client::SignIn(const base::Context& ctx, const std::string& email,
                           const std::string& password) {
  const std::uint64_t gen = Generation();
  Json out;
  CallOptions opts;
  opts.generation = gen;
  if (auto err = Do(ctx, "POST", "/api/sign-in", Json{{"email", email}, {"password", password}},
                    &out, opts))
    return err;
  const std::string token = textAt(out, "token");
  if (token.empty())
    return base::newError("the backend accepted the password but returned no token");
  // The refresh token arrives as a cookie, which captureCookies stored during Do, so nullopt keeps
  // it here. gen still fits because storing a cookie starts no new generation.
  auto adopted = adoptSession(gen, token, std::nullopt);
  if (!adopted.ok()) return adopted.error();
  if (adopted->second.empty())
    return base::newError("the backend returned no refresh token; this session could not be kept");
  notifyTokens();
  return nullptr;
}

// The secret is made here and kept in the link, since each poll has to present it with the link
// id. A missing expires_in or interval becomes 0, which linkSpan later turns into a default.
base::Result<api::DeviceLink> Client::StartDeviceLink(const base::Context& ctx,
                                                      const std::string& deviceName) {
  auto secret = NewDeviceSecret();
  if (!secret.ok()) return secret.error();
  Json out;
  if (auto err =
          Do(ctx, "POST", "/api/device-link/start",
             Json{{"device_secret", *secret}, {"device_name", deviceName}}, &out, CallOptions{})) {
    return err;
  }
  api::DeviceLink link;
  link.LinkID = textAt(out, "link_id");
  link.UserCode = textAt(out, "user_code");
  link.VerifyURL = textAt(out, "verify_url");
  link.ExpiresIn = intAt(out, "expires_in");
  link.Interval = intAt(out, "interval");
  link.Secret = std::move(*secret);
  if (link.LinkID.empty() || link.UserCode.empty()) {
    return base::newError("the backend started a link but returned no code");
  }
  return link;
}

base::Result<std::string> Client::PollDeviceLink(const base::Context& ctx, api::DeviceLink& link) {
  // Taken anew for each poll: if another sign-in replaces the tokens while the poll is in flight,
  // the approval ends in ErrSessionChanged rather than overwriting them.
  const std::uint64_t gen = Generation();
  Json out;
  CallOptions opts;
  opts.generation = gen;
  if (auto err = Do(ctx, "POST", "/api/device-link/poll",
                    Json{{"link_id", link.LinkID}, {"device_secret", link.Secret}}, &out, opts)) {
    return err;
  }
  const std::string status = textAt(out, "status");
  if (const auto interval = intAt(out, "interval"); interval > 0) link.Interval = interval;
  if (status != "approved") return status;
  const std::string access = textAt(out, "access_token");
  const std::string refresh = textAt(out, "refresh_token");
  if (access.empty() || refresh.empty()) return ErrApprovedWithoutTokens;
  auto adopted = adoptSession(gen, access, refresh);
  if (!adopted.ok()) return adopted.error();
  notifyTokens();
  return status;
}

base::Result<std::string> Client::WaitForDeviceLink(const base::Context& ctx,
                                                    api::DeviceLink& link) {
  const std::chrono::nanoseconds pause = linkSpan(link.Interval, kDefaultLinkInterval);
  const std::chrono::nanoseconds lifetime = linkSpan(link.ExpiresIn, kDefaultLinkLifetime);
  // The deadline is checked after a poll, with a strict comparison. For a lifetime of 10 s, a
  // pause of 5 s and instant replies, polls run at 0, 5, 10 and 15 s: at 10 s the limit is not yet
  // passed, at 15 s the answer is "expired".
  const base::SteadyTime deadline = ctx.clock().now() + lifetime;
  while (true) {
    auto status = PollDeviceLink(ctx, link);
    if (status.ok()) {
      if (*status != "pending") return status;
    } else {
      // Checked first, because an interrupt also shows up as a failed poll and the caller should
      // get the context's own error.
      if (ctx.done()) return ctx.err();
      // A 4xx refusal ends the wait, and so does an approval that came without its tokens (it
      // would only repeat until the code expires); anything else may pass with time.
      const auto* refused = base::as<APIError>(status.error());
      if (refused && refused->Status >= 400 && refused->Status <= 499) return status.error();
      if (base::is(status.error(), ErrApprovedWithoutTokens)) return status.error();
    }
    if (ctx.clock().now() > deadline) return std::string("expired");
    if (!ctx.sleepFor(pause)) return ctx.err();
  }
}

base::Error Client::Logout(const base::Context& ctx) {
  const std::uint64_t gen = Generation();
  CallOptions opts;
  opts.authenticated = true;
  opts.refreshCookie = true;
  // Keeps a 401 from renewing a session that is about to be dropped.
  opts.retried = true;
  opts.generation = gen;
  base::Error err = Do(ctx, "POST", "/api/logout", std::nullopt, nullptr, opts);
  // Runs whatever Do returned, so the tokens are cleared from memory even when the backend was out
  // of reach. A session adopted meanwhile has another generation and is left alone.
  auto forgotten = adoptSession(gen, std::string(), std::string());
  if (!forgotten.ok()) return forgotten.error();
  return err;
}

}  // namespace quelvovpn::api
