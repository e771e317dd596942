// A real Secret Service for tests of the libsecret path: a private session bus of its own with
// gnome-keyring-daemon on it (empty login password, private data directory), so nothing touches
// the user's keyrings and no other test sees it. While it lives, DBUS_SESSION_BUS_ADDRESS names
// that bus; start it before anything in the process connects to the session bus.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace quelvo::fakes {

class SecretServiceSession {
 public:
  // Null, with the reason in *whyNot, when dbus-daemon or gnome-keyring-daemon cannot be started
  // (the test then skips).
  static std::unique_ptr<SecretServiceSession> start(std::string* whyNot = nullptr);
  ~SecretServiceSession();  // stops both daemons, restores the environment, removes the directory
  SecretServiceSession(const SecretServiceSession&) = delete;
  SecretServiceSession& operator=(const SecretServiceSession&) = delete;

  const std::string& busAddress() const { return address_; }
  const std::string& dataDirectory() const { return dir_; }

 private:
  SecretServiceSession() = default;
  int busPid_ = 0;
  int keyringPid_ = 0;
  std::string dir_;
  std::string address_;
  std::optional<std::string> previousAddress_;
  bool envSet_ = false;
};

}  // namespace quelvo::fakes
