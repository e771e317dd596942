// A session bus of one test's own: a dbus-daemon with no service activation, so that tests in
// parallel never meet (single-instance applications, Secret Services) and nothing starts by itself.
#pragma once

#include <memory>
#include <string>

namespace quelvo::desktop_session {

class PrivateBus {
 public:
  // Null, with the reason in *whyNot, when dbus-daemon cannot start (the test then skips).
  static std::unique_ptr<PrivateBus> start(std::string* whyNot = nullptr);
  ~PrivateBus();  // stops the daemon and removes its directory
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }
  const std::string& directory() const { return dir_; }
  // Points this process's DBUS_SESSION_BUS_ADDRESS at the bus (before its first use of the bus).
  void useForThisProcess() const;

 private:
  PrivateBus() = default;
  int pid_ = 0;
  std::string dir_;
  std::string address_;
};

}  // namespace quelvo::desktop_session
