/*
 * Drives a Google sign-in from the tap through the browser and the backend exchange to the page's
 * signedIn, with the page's busy flag and error text as shared state. After a wait the code asks
 * first whether the page is alive, then whether the attempt is current, before it acts on an
 * answer. The e-mail forms join the path at its end, through endEmailAttempt.
 */
#include "widgets/auth/apple_sign_in_flow.h"

#include <glib.h>

#include "channels/method_result.h"
#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "platform/alert_dialogs.h"
#include "services/google_sign_in_desktop.h"
#include "utils/app_asset.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/route.h"
#include "widgets/text.h"

namespace quelvo {
namespace {
constexpr Logger kAppleSignInFlowLog("GOOGLE SIGN IN");
constexpr const char* kEmailPattern = "^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$";
constexpr const char* kGoogleErrorTitle = "Google Sign In Error";
constexpr double kBusyOpacity = 0.5;

// The error must not be null, since it is rethrown to learn its type. A platform code "x" is
// reported as "platform_x"; other exceptions fall through to the API's own code.
std::string platformFailureReason(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const PlatformException& e) {
    return "platform_" + e.code();
  } catch (...) {
  }
  return MyAPI::authFailureCode(error);
}

// Gives "code: message", or the bare code when the message is empty. Handlers are tried in order,
// so the platform one stands first to keep the code.
std::string errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const PlatformException& e) {
    return e.code() + (e.message().empty() ? "" : ": " + e.message());
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}
}  // namespace

bool isValidSignInEmail(const std::string& email) {
  // RAW matches bytes, so text that is not valid UTF-8 simply fails to match.
  return g_regex_match_simple(kEmailPattern, email.c_str(), G_REGEX_RAW, G_REGEX_MATCH_NOTEMPTY) !=
         0;
}

std::string trimEmail(const std::string& email) {
  const char* blanks = " \t\r\n\f\v";
  const auto first = email.find_first_not_of(blanks);
  // With blanks alone there is no first character, and substr at npos would throw.
  if (first == std::string::npos) return {};
  return email.substr(first, email.find_last_not_of(blanks) - first + 1);
}

AuthenticationAttemptPtr AppleSignInFlow::beginOwnedAuthAttempt() {
  cancelOwned();
  owned_ = MyAPI::beginAuthenticationAttempt();
  return owned_;
}

void AppleSignInFlow::finishOwnedAuthAttempt(StateBase& page,
                                             const AuthenticationAttemptPtr& attempt, bool& busy) {
  // A newer attempt owns the busy flag by now if the pointers differ; clearing it would free the
  // form while that one runs.
  if (!page.mounted() || attempt != owned_ || !busy) return;
  // A popped page on its way out is no longer shown: leave it as it is.
  if (Route* route = routeOf(page.context()); route && !route->isActive()) return;
  page.setState([&busy] { busy = false; });
}

// The handler captures this flow, so the flow must outlive the widget. A refused pop leaves the
// attempt running.
Widget AppleSignInFlow::guardAuthRoute(Widget page) {
  return PopScope({.onPopInvoked =
                       [this](bool didPop) {
                         if (didPop) cancelOwned();
                       },
                   .child = std::move(page)});
}

void AppleSignInFlow::dispose() { cancelOwned(); }

// owned_ stays set after the cancel, so the late answer still matches it and
// finishOwnedAuthAttempt can free the page.
void AppleSignInFlow::cancelOwned() {
  if (owned_) owned_->cancel();
}

bool endEmailAttempt(GoogleSignInPage& page, const AuthenticationAttemptPtr& attempt,
                     bool succeeded) {
  StateBase& state = page.authState();
  // Tested before success, so that a good answer to a cancelled attempt does not close the page.
  if (!attempt->isCurrent()) {
    page.authFlow().finishOwnedAuthAttempt(state, attempt, page.authBusy());
    return true;
  }
  // The page is still busy here; the caller has to clear that along with showing the failure.
  if (!succeeded) return false;
  // Completed before signedIn, whose pop cancels the owned attempt on a guarded page.
  attempt->complete();
  state.setState([&page] {
    page.setAuthError(std::nullopt);
    page.authBusy() = false;
  });
  page.signedIn();
  return true;
}

Task<void> runGoogleSignIn(GoogleSignInPage& page, std::string logAs) {
  StateBase& state = page.authState();
  // Nothing suspends between this test and setting the flag, so a second tap cannot start another
  // browser.
  if (page.authBusy()) co_return;
  // Taken before the first wait, because the page references may dangle after it.
  const Alive alive = state.alive();
  AppleSignInFlow& flow = page.authFlow();
  AuthenticationAttemptPtr attempt = flow.beginOwnedAuthAttempt();
  state.setState([&page] {
    page.setAuthError(std::nullopt);
    page.authBusy() = true;
  });
  kAppleSignInFlowLog.info("Starting the browser {}", logAs);
  std::exception_ptr error;
  try {
    GoogleSignInDesktop google;
    Task<std::optional<GoogleSignInDesktopResult>> browsing = google.signIn();
    std::optional<GoogleSignInDesktopResult> result = co_await browsing;
    if (!alive) co_return;
    if (!attempt->isCurrent()) {
      flow.finishOwnedAuthAttempt(state, attempt, page.authBusy());
      co_return;
    }
    // No result counts as the user's cancel: it is recorded, but no error is shown.
    if (!result) {
      kAppleSignInFlowLog.info("The browser {} gave nothing", logAs);
      page.recordGoogleFailure("canceled");
      state.setState([&page] { page.authBusy() = false; });
      co_return;
    }
    kAppleSignInFlowLog.info("Exchanging the authorization code");
    // The verifier and redirect URI travel with the code because OAuth's exchange checks them
    // against the browser request.
    Task<DataOrFailure<Nothing>> exchange =
        MyAPI::googleDesktopAuth(attempt, result->code, result->codeVerifier, result->redirectUri);
    DataOrFailure<Nothing> answer = co_await exchange;
    if (!alive) co_return;
    if (!attempt->isCurrent()) {
      flow.finishOwnedAuthAttempt(state, attempt, page.authBusy());
      co_return;
    }
    if (answer.isSuccess()) attempt->complete();
    state.setState([&page] { page.authBusy() = false; });
    if (answer.isSuccess()) {
      kAppleSignInFlowLog.info("Signed in");
      page.signedIn();
    } else {
      kAppleSignInFlowLog.info("The exchange failed: {}", answer.code().value_or("unknown"));
      page.recordGoogleFailure(answer.code().value_or("unknown"));
      state.setState([&page, text = answer.message()->display()] { page.setAuthError(text); });
    }
  } catch (...) {
    // A cancelled task passes on from here instead of being reported as a failed sign-in.
    rethrowIfCancelled();
    error = std::current_exception();
  }
  if (!error || !alive) co_return;
  // Either replaced or cancelled. The call below frees the page in the second case alone, as it
  // compares with the owned attempt.
  if (attempt != flow.owned() || !attempt->isCurrent()) {
    flow.finishOwnedAuthAttempt(state, attempt, page.authBusy());
    co_return;
  }
  kAppleSignInFlowLog.warn("Failed: {}", errorText(error));
  page.recordGoogleFailure(platformFailureReason(error));
  state.setState([&page] { page.authBusy() = false; });
  // Thrown errors go to an alert, while a refused exchange shows in the page's error line. The
  // alert is spawned, so this task ends without waiting for it to close.
  if (auto alerts = platformService<AlertDialogs>()) {
    AlertRequest request{
        .title = kGoogleErrorTitle, .message = errorText(error), .style = AlertStyle::error};
    Task<std::optional<size_t>> showing = alerts->show(std::move(request));
    spawn(showing, "google sign-in alert");
  }
}

Widget GoogleSignInButton(Key key, double width, bool busy, std::function<void()> onPressed) {
  Widget button = TextByIconButton({.key = std::move(key),
                                    .text = tr("continue_with_google"),
                                    .onPressed = std::move(onPressed),
                                    .backgroundColor = Colors::white,
                                    .textColor = Color::argb(0xFF1F1F1F),
                                    .width = width,
                                    .iconAsset = appAsset(kGoogleMarkAsset)});
  return Opacity(busy ? kBusyOpacity : 1.0, IgnorePointer(button, busy));
}

Widget AuthErrorText(const std::string& text, Key key) {
  return Text(text, {.key = std::move(key),
                     .style = {.size = 14.0, .color = brand::red},
                     .align = TextAlign::center});
}

}  // namespace quelvo
