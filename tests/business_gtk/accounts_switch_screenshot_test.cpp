// The accounts page with two saved accounts over the fake backend and daemon, in a real window;
// saves business_accounts_switching.png (a switch waiting on the tunnel) and
// business_accounts_switch_error.png (the time-out with its retry).
#include <cstdlib>

#include "fakes/fake_backend.h"
#include "fakes/fake_daemon.h"
#include "fakes/unsigned_jwt.h"
#include "features/business/business_state.h"
#include "pages/business/business_page.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/my_api.h"
#include "services/my_api/session_store.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "session/fake_keyring.h"
#include "support/screen_shots.h"
#include "support/temp_dir.h"

namespace quelvo::testing {
namespace {

using fakes::DaemonAnswer;
using fakes::FakeResponse;
using nlohmann::json;

// Photographs an account switch that cannot finish because the daemon stays silent. SetUp puts the
// app's process-wide state (daemon socket variable, session, endpoint hook, company state) on
// fakes and saves two accounts through adopt. The test then shortens the page's time-out, starts a
// switch and takes one picture while it waits and one after it gives up. TearDown undoes the
// process-wide changes, so the order of tests does not matter to them.
class AccountsSwitchScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A skip raised in the base SetUp ends only that function; without this return the fakes would
    // start for a skipped test.
    if (IsSkipped()) return;
    backend = fakes::FakeBackend::started();
    daemon = fakes::FakeDaemon::started();
    // Copied into a string before setenv runs, because changing the variable may invalidate the
    // pointer that getenv returned.
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket = saved;
    setenv(kDaemonSocketEnv, daemon->socketPath().c_str(), 1);
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    MyAPI::installSession();
    SessionStore::Options options;
    options.storage = keyring;
    options.directory = [this]() -> std::optional<std::string> { return dir.str(); };
    MyAPI::_setSession(std::make_shared<SessionStore>(std::move(options)));
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    BusinessState::resetForTest();
    BusinessState::lifecycle = [] { return std::nullopt; };
    // Four empty lists let a refresh succeed without any company or invitation on the page.
    for (const char* path : {"/business/v1/organizations", "/business/v1/me/invitations",
                             "/business/v1/me/vpn-grants", "/business/v1/me/notifications"}) {
      backend->on("GET", path, FakeResponse::json(200, {{"items", json::array()}}));
    }
    adopt("acc-a", "a@quelvovpn.test");
    // Adopted last, after acc-a, which is the account the test then switches to.
    adopt("acc-b", "b@quelvovpn.test");
  }
  void TearDown() override {
    ScreenTest::TearDown();
    // switchTimeout is static, so the 1.5 seconds set by the test would otherwise carry over into
    // later tests.
    BusinessPage::switchTimeout = std::chrono::seconds(25);
    BusinessState::resetForTest();
    // Drops the endpoint hook, which reads backend through this, before backend is released below.
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest();
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    backend.reset();
    daemon.reset();
    if (savedSocket) {
      setenv(kDaemonSocketEnv, savedSocket->c_str(), 1);
    } else {
      // A variable that was unset at the start must be unset again; an empty value would still
      // count as set.
      unsetenv(kDaemonSocketEnv);
    }
  }
  void adopt(const std::string& client, const std::string& email) {
    const std::string access = fakes::makeUnsignedJwt(email, 3600, client, "s-" + client);
    // The attempt has to be opened first, since the adoption is made on its behalf.
    auto attempt = MyAPI::beginAuthenticationAttempt();
    Task<bool> adopting = MyAPI::_adoptTokens(access, "R-" + client, attempt);
    runMainLoopUntil([&] { return adopting.done(); });
  }

  std::unique_ptr<fakes::FakeBackend> backend;
  std::unique_ptr<fakes::FakeDaemon> daemon;
  std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
  TempDir dir;
  // Empty when the variable was not set before the test.
  std::optional<std::string> savedSocket;
};

TEST_F(AccountsSwitchScreens, SwitchingAndTheTimeOutWithItsRetry) {
  BusinessPage::switchTimeout = std::chrono::milliseconds(1500);
  daemon->setTunnel("connected", "quelvo", "svc-1");
  // The tunnel counts as connected but status gets no answer, so the switch keeps waiting until
  // the 1500 ms run out.
  daemon->on("status", DaemonAnswer::silence());
  open(kBusinessPageRoute, MakeBusinessPage());
  runMainLoopUntil([&] { return driver->find("account-switch-acc-a") != nullptr; });
  ASSERT_TRUE(driver->tap("account-switch-acc-a"));
  ASSERT_TRUE(settleOn("account-switching-acc-a"));
  ASSERT_NE(driver->find("account-switching-acc-a"), nullptr);
  EXPECT_GT(shoot("business_accounts_switching.png", 0xFFFFFF, 8), 0.0005);
  runMainLoopUntil([&] { return driver->find("account-switch-retry") != nullptr; });
  ASSERT_NE(driver->find("account-switch-retry"), nullptr);
  settle();
  EXPECT_GT(shoot("business_accounts_switch_error.png", 0xF44336, 30), 0.0003) << "the red error";
  backToFirst();
}

}  // namespace
}  // namespace quelvo::testing
