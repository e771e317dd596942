// A real Secret Service for tests of the libsecret path: gnome-keyring-daemon on the test's
// session bus (tests run under dbus-run-session), with an empty login password and a private
// data directory, so nothing touches the user's own keyrings.
#pragma once

#include <memory>
#include <string>

namespace quelvo::fakes {

class SecretServiceSession {
 public:
  // Starts the daemon unless a Secret Service already answers on the session bus. Answers null,
  // with the reason in *whyNot, when there is no session bus or the daemon does not come up
  // (the test then skips).
  static std::unique_ptr<SecretServiceSession> start(std::string* whyNot = nullptr);
  ~SecretServiceSession();  // stops the daemon it started and removes its directory
  SecretServiceSession(const SecretServiceSession&) = delete;
  SecretServiceSession& operator=(const SecretServiceSession&) = delete;

  bool startedDaemon() const { return pid_ > 0; }
  const std::string& dataDirectory() const { return dir_; }

 private:
  SecretServiceSession() = default;
  int pid_ = 0;
  std::string dir_;
};

}  // namespace quelvo::fakes
