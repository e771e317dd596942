#pragma once
// What the login and sign-up pages share: the page owns at most one sign-in attempt (a new start
// cancels the previous one, leaving the page cancels it), the e-mail test, the Google sign-in
// through the browser and the button that starts it.
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/my_api.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr const char* kGoogleMarkAsset = "assets/images/buttons/google.png";
inline constexpr int kMinPasswordLength = 6;

// The strict pattern of the sign-in and sign-up forms.
bool isValidSignInEmail(const std::string& email);
// Trims blanks (spaces, tabs, line ends) around an e-mail address.
std::string trimEmail(const std::string& email);

// Cancelling an attempt only makes its answer stale; it never signs anyone out.
class AppleSignInFlow {
 public:
  AuthenticationAttemptPtr beginOwnedAuthAttempt();
  // Clears busy and rebuilds when the page is still shown, attempt is still the owned one and the
  // page is busy.
  void finishOwnedAuthAttempt(StateBase& page, const AuthenticationAttemptPtr& attempt, bool& busy);
  // Wraps the page so that popping its route cancels the owned attempt.
  Widget guardAuthRoute(Widget page);
  void dispose();
  const AuthenticationAttemptPtr& owned() const { return owned_; }

 private:
  void cancelOwned();
  AuthenticationAttemptPtr owned_;
};

// A page that signs in with Google (login and sign-up).
class GoogleSignInPage {
 public:
  virtual ~GoogleSignInPage() = default;
  virtual StateBase& authState() = 0;
  virtual AppleSignInFlow& authFlow() = 0;
  virtual bool& authBusy() = 0;
  virtual void setAuthError(std::optional<std::string> text) = 0;
  virtual void recordGoogleFailure(const std::string& reason) = 0;
  // Closes the page with true.
  virtual void signedIn() = 0;
};

// The end the e-mail forms share once their request has answered: a stale attempt hands the page
// back, a success clears the error and closes the page through `signedIn`. False leaves a failure
// to the caller.
bool endEmailAttempt(GoogleSignInPage& page, const AuthenticationAttemptPtr& attempt,
                     bool succeeded);

// The browser sign-in and the backend's exchange, for page; ends silently once the page is gone or
// its attempt is stale.
Task<void> runGoogleSignIn(GoogleSignInPage& page, std::string logAs);

// The "continue_with_google" button: at half opacity and without taps while busy.
Widget GoogleSignInButton(Key key, double width, bool busy, std::function<void()> onPressed);

// The red error line under a form's button.
Widget AuthErrorText(const std::string& text, Key key = {});

}  // namespace quelvo
