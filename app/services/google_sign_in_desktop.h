#pragma once
// Sign-in with Google for an installed application: PKCE (S256) with a loopback redirect. The
// browser comes back to a small server on 127.0.0.1 with an authorization code; the backend
// exchanges it (MyAPI::googleDesktopAuth). No token of Google's is kept here.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

// The service's OAuth client and the accounts site ("QUELVO_GOOGLE_CLIENT_ID" and
// "QUELVO_GOOGLE_ACCOUNTS_BASE" replace them).
struct GoogleSignInConfig {
  std::string clientId;
  std::string accountsBase;  // scheme and host, no trailing slash
  static GoogleSignInConfig current();
};

struct GoogleSignInDesktopResult {
  std::string code;
  std::string redirectUri;  // "http://localhost:<port>"
  std::string codeVerifier;
};

inline constexpr auto kGoogleSignInWait = std::chrono::seconds(180);

class GoogleSignInDesktop {
 public:
  GoogleSignInDesktop();
  explicit GoogleSignInDesktop(GoogleSignInConfig config);

  // Nothing when the browser could not be opened, the user refused, nothing came back within
  // 180 s, or anything failed (the pages treat nothing as cancelled). Never throws.
  Task<std::optional<GoogleSignInDesktopResult>> signIn();

  static std::string _generateCodeVerifier();
  static std::string _generateCodeChallenge(const std::string& verifier);

  std::string clientId;
  std::vector<std::string> scopes{"openid", "email", "profile"};

  // The loopback server of one sign-in (public for tests of the redirect handling).
  class LoopbackServer;
  // Binds 127.0.0.1 on a free port; throws when it cannot.
  static std::shared_ptr<LoopbackServer> _bind();
  static int _port(const LoopbackServer& server);
  // The code of the first decisive redirect, or nothing on a denial.
  static Task<std::optional<std::string>> _waitForAuthCode(
      const std::shared_ptr<LoopbackServer>& server);
  static void _close(LoopbackServer& server);

 private:
  GoogleSignInConfig config_;
};

}  // namespace quelvo
