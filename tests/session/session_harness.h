#pragma once
// MyAPI's session against the fakes: the fake backend on two bases (the first current, a failure
// of it moves to the second), the fake daemon on its own socket, a store over a fake keyring in a
// temporary folder, and fake time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_backend.h"
#include "fakes/fake_daemon.h"
#include "fakes/unsigned_jwt.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/my_api.h"
#include "services/my_api/session_store.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/engine_hooks.h"
#include "store_fixture.h"
#include "support/app_quiet.h"

namespace quelvo {
inline void PrintTo(const UserText& t, std::ostream* os) {
  *os << "UserText(" << t.describe() << ")";
}
}  // namespace quelvo

namespace quelvo::testing {

class SessionTest : public StoreTest {
 protected:
  SessionTest()
      : backend(fakes::FakeBackend::started({.bases = 2})), daemon(fakes::FakeDaemon::started()) {
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, daemon->socketPath().c_str(), 1);
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    MyAPI::installSession();
    store = makeStore();
    MyAPI::_setSession(store);
    bases = {backend->apiBase(0), backend->apiBase(1)};
    installEndpoint();
    quiet = std::make_unique<AppQuiet>();
    quiet->allowHeld([this] { return backend->heldCount(); });
  }
  // Before any fixture's destructor: handlers capture the fixtures' members, and a request still
  // being answered must not outlive them.
  void TearDown() override { backend->clearRoutes(); }
  ~SessionTest() override {
    quiet.reset();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest();
    backend.reset();
    daemon.reset();
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      unsetenv(kDaemonSocketEnv);
    }
  }

  void installEndpoint() {
    auto& e = MyAPI::hooks().endpoint;
    e.matchingBase = [this](const std::string& url) -> std::optional<std::string> {
      for (const auto& b : bases) {
        if (url == b || url.rfind(b + "/", 0) == 0) return b;
      }
      return std::nullopt;
    };
    e.ready = [this] { return readyTask(bases[current]); };
    e.replaceBase = [](const std::string& url, const std::string& from, const std::string& to) {
      return to + url.substr(from.size());
    };
    e.switchAfterFailure = [this](const std::string& failed) {
      ++switches;
      if (bases[current] == failed && current + 1 < bases.size()) ++current;
      return readyTask(std::optional<std::string>(bases[current]));
    };
    e.originClass = [this](const std::string& url) {
      return url.rfind(bases[0], 0) == 0 ? std::string("primary") : std::string("fallback");
    };
    e.currentBase = [this] { return bases[current]; };
  }

  // An unsigned token of `clientId` that lives `seconds` more on the fake wall clock.
  std::string token(const std::string& clientId, const std::string& sid, int64_t seconds = 3600,
                    const std::string& email = "user@quelvovpn.test") {
    fakes::JwtClaims c;
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (clock.wallNow() + std::chrono::seconds(seconds)).time_since_epoch())
                .count();
    c.clientId = clientId;
    c.email = email;
    c.sid = sid;
    return fakes::makeUnsignedJwt(c);
  }

  // Signed in as (access, refresh), as a restored session would be.
  void signIn(const std::string& access, const std::optional<std::string>& refresh) {
    MyAPI::_setAccessToken(access);
    MyAPI::_setHeldRefreshToken(refresh);
    keyring->values["access_token"] = access;
    if (refresh) keyring->values["refresh_token"] = *refresh;
  }

  // Runs real I/O until the task is done.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "the task did not finish";
    if constexpr (std::is_void_v<T>) {
      task.get();
    } else {
      return T(task.get());
    }
  }
  bool waitFor(const std::function<bool()>& done) {
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      return done();
    });
  }
  std::vector<std::string> daemonMethods(std::string_view prefix = "auth.") {
    std::vector<std::string> out;
    for (const auto& m : daemon->methods()) {
      if (m.rfind(prefix, 0) == 0) out.push_back(m);
    }
    return out;
  }

  ScopedEngineHooks engineHooks;
  std::unique_ptr<fakes::FakeBackend> backend;
  std::unique_ptr<fakes::FakeDaemon> daemon;
  std::unique_ptr<AppQuiet> quiet;
  std::shared_ptr<SessionStore> store;
  std::vector<std::string> bases;
  size_t current = 0;
  int switches = 0;

 private:
  std::optional<std::string> savedSocket_;
};

}  // namespace quelvo::testing
