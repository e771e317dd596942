#pragma once
// A fake daemon on a socket of its own, the client pointed at it through "QUELVOVPN_SOCKET", fake
// time, fresh engine memories and preferences.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "fakes/fake_daemon.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/engine_hooks.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/prefs/prefs.h"

namespace quelvo::testing_support {

class DaemonFixture : public ::testing::Test {
 protected:
  DaemonFixture() : daemon(fakes::FakeDaemon::started()) {
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, daemon->socketPath().c_str(), 1);
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    Prefs::resetForTest();
  }
  ~DaemonFixture() override {
    daemon.reset();
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      unsetenv(kDaemonSocketEnv);
    }
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    Prefs::resetForTest();
  }

  // Runs real I/O (fake time stands still) until the task is done.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "the task did not finish";
    if constexpr (std::is_void_v<T>) {
      task.get();
    } else {
      return T(task.get());
    }
  }

  // Waits until the daemon has received n requests of the method, running our main loop meanwhile.
  void waitForRequests(const char* method, size_t n) {
    ASSERT_TRUE(runMainLoopUntil([&] { return daemon->requests(method).size() >= n; }))
        << "the daemon never received " << method;
  }

  ScopedFakeScheduler clock;
  ScopedEngineHooks hooks;
  std::unique_ptr<fakes::FakeDaemon> daemon;

 private:
  std::optional<std::string> savedSocket_;
};

}  // namespace quelvo::testing_support
