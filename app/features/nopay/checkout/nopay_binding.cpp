/*
 * Recognises sign-in requests by the end of their URL path and adds the headers a process-wide
 * provider hands out. `NopayAuthBinding::install` chains onto `MyAPI`'s interceptor hook and also
 * covers a client that is already built. For each request the shared interceptor calls
 * `headersFor`, which looks for a provider, then at the path, and only then asks the provider
 * under a time limit. `NopayCarryoverSession` stands apart from that path: it is a plain value
 * that `capture` builds from the trial's credentials for a checkout.
 */
#include "features/nopay/checkout/nopay_binding.h"

#include <glib.h>

#include <memory>

#include "features/nopay/boot/nopay_boot.h"
#include "foundation/cancellation.h"
#include "foundation/scheduler.h"
#include "models/wire_name_table.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/my_api.h"
#include "utils/ascii_shape.h"

namespace quelvo {
namespace {

constexpr size_t kNopaySecretLength = 43;
constexpr size_t kNopayDeviceKeyLength = 64;

bool nopayBindingSecretShape(std::string_view secret) {
  if (secret.size() != kNopaySecretLength) return false;
  for (char c : secret) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool nopayBindingKeyShape(std::string_view key) { return isLowerHex(key, kNopayDeviceKeyLength); }

bool nopayBindingEndsWith(std::string_view text, std::string_view tail) {
  // The size test has to come first: with a tail longer than the text the unsigned subtraction
  // would wrap around.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The path of an absolute URL, never its query or fragment; none when it does not parse.
std::optional<std::string> nopayBindingPathOf(const std::string& url) {
  // With the encoded flag percent escapes stay as written, so an escaped slash does not turn into
  // a path separator.
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  // The path belongs to `uri`, so it is copied before the reference is dropped.
  std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  return path;
}

const std::shared_ptr<NopayAuthHeadersInterceptor>& nopayBindingInterceptor() {
  static const auto interceptor = std::make_shared<NopayAuthHeadersInterceptor>();
  return interceptor;
}

// Once per client, however often the trial installs.
void nopayBindingAddTo(HttpClient& client) {
  for (const auto& existing : client.interceptors()) {
    // Compares pointers, which works because the static above hands out one instance for the whole
    // process.
    if (existing == nopayBindingInterceptor()) return;
  }
  client.addInterceptor(nopayBindingInterceptor());
}

}  // namespace

std::optional<NopayCarryoverSession> NopayCarryoverSession::capture(
    const std::optional<NopayTrialCredentials>& credentials, std::string_view deviceKey,
    std::optional<int64_t> trialId) {
  if (!credentials || !trialId) return std::nullopt;
  if (credentials->trialId != *trialId || *trialId <= 0) return std::nullopt;
  // One bad shape gives no session at all, so a checkout does not get one header without the
  // other.
  if (!nopayBindingSecretShape(credentials->secret) || !nopayBindingKeyShape(deviceKey)) {
    return std::nullopt;
  }
  return NopayCarryoverSession{credentials->headerValue(), std::string(deviceKey)};
}

std::vector<std::pair<std::string, std::string>> NopayCarryoverSession::headers() const {
  return {{"X-Nopay-Trial", trialHeader}, {"X-Nopay-Device-Key", deviceKey}};
}

SplitIntentCarryover NopayCarryoverSession::carryover() const {
  return SplitIntentCarryover{trialHeader, deviceKey};
}

std::string NopayCarryoverSession::toString() const { return "NopayCarryoverSession(redacted)"; }

constexpr WireNameTable<NopayAuthMethod, 4> kAuthMethodWires{{
    {NopayAuthMethod::apple, "apple"},
    {NopayAuthMethod::google, "google"},
    {NopayAuthMethod::emailSignup, "email_signup"},
    {NopayAuthMethod::emailLogin, "email_login"},
}};

std::string_view nopayAuthMethodWire(NopayAuthMethod method) {
  return wireNameIn(kAuthMethodWires, method).value_or("email_login");
}

// Trailing slashes are dropped first, and case matters. "/v1/oauth/apple/mobile/" loses its slash,
// then "/mobile", and the rest ends in "/oauth/apple", which gives `apple`. "/v1/oauth/apple"
// without a client part gives none.
std::optional<NopayAuthMethod> NopayAuthBinding::methodOf(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (nopayBindingEndsWith(path, "/sign-in")) return NopayAuthMethod::emailLogin;
  if (nopayBindingEndsWith(path, "/signup")) return NopayAuthMethod::emailSignup;
  for (std::string_view client : {"/mobile", "/desktop"}) {
    if (!nopayBindingEndsWith(path, client)) continue;
    const std::string_view front = path.substr(0, path.size() - client.size());
    if (nopayBindingEndsWith(front, "/oauth/apple")) return NopayAuthMethod::apple;
    if (nopayBindingEndsWith(front, "/oauth/google")) return NopayAuthMethod::google;
  }
  return std::nullopt;
}

Task<NopayAuthBinding::Headers> NopayAuthBinding::headersFor(std::string url) {
  // The slot is process-wide and outlives any wait on it.
  const auto& provider = NopayBoot::signInBindingHook();
  if (!provider) co_return Headers{};
  const auto path = nopayBindingPathOf(url);
  if (!path || !methodOf(*path)) co_return Headers{};
  try {
    Task<Headers> asking = provider();
    auto limited = withTimeout(std::move(asking), kNopayBindingWait);
    auto answer = co_await limited;
    // A timeout leaves `answer` empty and falls through to the empty headers below, just as a
    // failed provider does.
    if (answer) co_return std::move(*answer);
  } catch (...) {
    // Cancellation has to travel on to the caller; swallowed here, it would look like a provider
    // without an answer.
    rethrowIfCancelled();
    // The request goes without binding headers; the provider's failure is its own to report.
  }
  co_return Headers{};
}

void NopayAuthBinding::install() {
  auto& hooks = MyAPI::hooks();
  auto previous = hooks.addInterceptors;
  // The earlier hook is captured by value and runs first, so interceptors registered before this
  // one are kept. Installing again only wraps once more, since `nopayBindingAddTo` skips a client
  // that already has the interceptor.
  hooks.addInterceptors = [previous](HttpClient& client) {
    if (previous) previous(client);
    nopayBindingAddTo(client);
  };
  if (MyAPI::_clientBuilt()) nopayBindingAddTo(MyAPI::_client());
}

Task<void> NopayAuthHeadersInterceptor::onRequest(RequestPtr request) {
  if (!NopayBoot::signInBindingHook()) co_return;
  auto asking = NopayAuthBinding::headersFor(request->url);
  const auto headers = co_await asking;
  for (const auto& [name, value] : headers) request->headers.setIfAbsent(name, value);
}

}  // namespace quelvo
