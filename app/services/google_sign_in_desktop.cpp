/*
 * Runs one browser sign-in from start to finish. signIn starts a loopback server on a free port,
 * opens the consent page with that port in the redirect address, and waits. The server's request
 * handler settles a Completer with the code, or with nothing on a denial, and signIn awaits that
 * under a time limit. The server has to listen before the URL is built, because the URL carries
 * its port. The verifier stays local until it is returned beside the code; only its hash goes to
 * the browser.
 */
#include "services/google_sign_in_desktop.h"

#include <libsoup/soup.h>
#include <sodium.h>

#include <cstdlib>
#include <string_view>

#include "foundation/base64.h"
#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "foundation/secure_random.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/uri_component.h"
#include "services/quelvo_outbound_links.h"

namespace quelvo {
namespace {

constexpr Logger kGoogleSignInDesktopLog("GOOGLE DESKTOP");

// The service's desktop client at Google (no secret: an installed application's client id).
constexpr const char* kClientId =
    "000000000000-quelvodesktopplaceholder00000000.apps.googleusercontent.com";
constexpr const char* kAccountsBase = "https://accounts.google.com";

// PKCE values are base64url without '=', so 32 bytes become 43 characters here, not 44.
std::string unpadded(std::string_view bytes) {
  return base64Encode(bytes, Base64Alphabet::urlSafe, false);
}

// The page the browser shows; it never repeats anything of the request.
std::string page(bool success) {
  const char* sign =
      success ? "<div class=\"s ok\">&#10003;</div>" : "<div class=\"s no\">&#10007;</div>";
  const char* line =
      success ? "You can close this window and return to QuelvoVPN." : "Authorization denied.";
  return std::string(
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>QuelvoVPN</title><style>"
             "body{margin:0;height:100vh;display:flex;flex-direction:column;align-items:center;"
             "justify-content:center;background:#0B1730;color:#fff;font-family:sans-serif;text-"
             "align:center}"
             ".s{font-size:72px;margin-bottom:16px}.ok{color:#2ECC71}.no{color:#E74C3C}"
             "</style></head><body>") +
         sign + "<p>" + line +
         "</p><script>setTimeout(function(){window.close()},3000)</script></body></html>";
}

// The table is null for a request without a query string. The returned pointer belongs to the
// table, so a value needed after the request must be copied.
const char* queryValue(GHashTable* query, const char* key) {
  return query ? static_cast<const char*>(g_hash_table_lookup(query, key)) : nullptr;
}

void answer(SoupServerMessage* msg, int status, const std::string& body, const char* type) {
  soup_server_message_set_status(msg, status, nullptr);
  // The body is often a temporary, as with page(true), so libsoup has to take its own copy of the
  // bytes.
  soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

}  // namespace

// Owns one reference to the SoupServer. Copying is deleted because two objects with the same raw
// pointer would both release it.
class GoogleSignInDesktop::LoopbackServer {
 public:
  LoopbackServer() = default;
  ~LoopbackServer() { close(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void close() {
    // signIn closes the server itself and the destructor closes it again; the null check makes the
    // second call do nothing.
    if (server == nullptr) return;
    // Disconnecting drops the listeners and every open connection, so a browser still connected
    // cannot keep the port open.
    soup_server_disconnect(server);
    g_object_unref(server);
    server = nullptr;
  }

  // Every request is read by its query alone: PKCE binds whatever code arrives to this run, so a
  // code from anywhere else fails the backend's exchange.
  static void onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable* query,
                        gpointer data) {
    auto* self = static_cast<LoopbackServer*>(data);
    // A denial is looked for first, so a request that carries both "error" and "code" counts as
    // refused.
    if (queryValue(query, "error") != nullptr) {
      answer(msg, 200, page(false), "text/html; charset=utf-8");
      // The first decisive request wins. A reloaded or repeated redirect still gets its page but
      // must not complete the Completer a second time.
      if (!self->settled.isCompleted()) self->settled.complete(std::nullopt);
      return;
    }
    const char* code = queryValue(query, "code");
    // A browser may also ask for things like a favicon. Such a request has neither parameter, gets
    // a 404 and leaves the wait running.
    if (code == nullptr) {
      answer(msg, 404, "Not found", "text/plain; charset=utf-8");
      return;
    }
    answer(msg, 200, page(true), "text/html; charset=utf-8");
    if (!self->settled.isCompleted()) self->settled.complete(std::optional<std::string>(code));
  }

  SoupServer* server = nullptr;
  Completer<std::optional<std::string>> settled;
};

GoogleSignInConfig GoogleSignInConfig::current() {
  GoogleSignInConfig c{kClientId, kAccountsBase};
  // A variable that is set but empty counts as unset, so the built-in value stays.
  if (const char* id = std::getenv("QUELVO_GOOGLE_CLIENT_ID"); id && *id) c.clientId = id;
  if (const char* base = std::getenv("QUELVO_GOOGLE_ACCOUNTS_BASE"); base && *base) {
    // signIn appends "/o/oauth2/v2/auth" directly, so a slash left at the end would be doubled.
    c.accountsBase = withoutTrailingSlashes(base);
  }
  return c;
}

GoogleSignInDesktop::GoogleSignInDesktop() : GoogleSignInDesktop(GoogleSignInConfig::current()) {}

// Members are initialised in the order of their declaration, so clientId is copied before config
// is moved. Declaring config_ above clientId would make the copy read a moved-from string.
GoogleSignInDesktop::GoogleSignInDesktop(GoogleSignInConfig config)
    : clientId(config.clientId), config_(std::move(config)) {}

// The 43 characters that result are the shortest verifier PKCE allows.
std::string GoogleSignInDesktop::_generateCodeVerifier() { return unpadded(secureRandomBytes(32)); }

std::string GoogleSignInDesktop::_generateCodeChallenge(const std::string& verifier) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  // The hash covers the verifier's text, not the random bytes behind it, because the exchange is
  // checked against the text.
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()),
                     verifier.size());
  return unpadded(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::shared_ptr<GoogleSignInDesktop::LoopbackServer> GoogleSignInDesktop::_bind() {
  auto server = std::make_shared<LoopbackServer>();
  server->server = soup_server_new(nullptr, nullptr);
  // The null path registers the handler for every path. The handler gets a raw pointer that keeps
  // nothing alive, so the caller must hold the shared_ptr for as long as requests can arrive.
  soup_server_add_handler(server->server, nullptr, &LoopbackServer::onRequest, server.get(),
                          nullptr);
  GError* error = nullptr;
  // Port 0 lets the system choose a free port, which _port reads back afterwards.
  if (!soup_server_listen_local(server->server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    // The message is copied before g_clear_error frees it.
    std::string text = error ? error->message : "cannot listen";
    g_clear_error(&error);
    server->close();
    throw std::runtime_error(text);
  }
  return server;
}

int GoogleSignInDesktop::_port(const LoopbackServer& server) {
  if (server.server == nullptr) return 0;
  // The caller owns both the list and its URIs, so the port is read first and everything is freed
  // after. A server without a listener gives an empty list and port 0.
  GSList* uris = soup_server_get_uris(server.server);
  const int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return port;
}

Task<std::optional<std::string>> GoogleSignInDesktop::_waitForAuthCode(
    const std::shared_ptr<LoopbackServer>& server) {
  return server->settled.future();
}

void GoogleSignInDesktop::_close(LoopbackServer& server) { server.close(); }

Task<std::optional<GoogleSignInDesktopResult>> GoogleSignInDesktop::signIn() {
  std::shared_ptr<LoopbackServer> server;
  std::string failure;
  try {
    server = _bind();
    // The same string goes into the request and the result, since OAuth wants the exchange to
    // repeat the redirect URI exactly.
    const std::string redirectUri = "http://localhost:" + std::to_string(_port(*server));
    const std::string verifier = _generateCodeVerifier();
    std::string scope;
    // Scopes are joined by single spaces, giving "openid email profile" by default;
    // encodeUriSegment then encodes the joined text as one value.
    for (const auto& s : scopes) scope += (scope.empty() ? "" : " ") + s;
    const std::string url =
        config_.accountsBase + "/o/oauth2/v2/auth?client_id=" + encodeUriSegment(clientId) +
        "&redirect_uri=" + encodeUriSegment(redirectUri) +
        "&response_type=code&scope=" + encodeUriSegment(scope) +
        "&code_challenge=" + encodeUriSegment(_generateCodeChallenge(verifier)) +
        "&code_challenge_method=S256&access_type=offline";
    kGoogleSignInDesktopLog.info("Opening browser for auth...");
    Task<bool> opening = launchUrl(url, LaunchMode::externalApplication);
    const bool opened = co_await opening;
    if (!opened) {
      kGoogleSignInDesktopLog.warn("Failed to open browser");
      server->close();
      co_return std::nullopt;
    }
    Task<std::optional<std::string>> waiting = _waitForAuthCode(server);
    Task<std::optional<std::optional<std::string>>> bounded =
        withTimeout(waiting, Duration(kGoogleSignInWait));
    // The outer optional is empty when the time ran out, the inner one when the user refused. Both
    // end as no result.
    const std::optional<std::optional<std::string>> code = co_await bounded;
    server->close();
    if (code && *code) {
      kGoogleSignInDesktopLog.info("Auth code received");
      co_return GoogleSignInDesktopResult{**code, redirectUri, verifier};
    }
    kGoogleSignInDesktopLog.info("No auth code received");
    co_return std::nullopt;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    // Comes before the failure text is set, so that a cancellation can leave the coroutine instead
    // of being logged as an unknown error.
    rethrowIfCancelled();
    failure = "unknown error";
  }
  kGoogleSignInDesktopLog.warn("Error: {}", failure);
  // The pointer is still null when _bind threw; _bind has closed its server by then.
  if (server) server->close();
  co_return std::nullopt;
}

}  // namespace quelvo
