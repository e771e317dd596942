/*
 * Tests the libsecret storage in three settings: a real Secret Service on a private bus, a bus
 * without that service, and a bus address where nothing listens. Each body runs in its own process
 * and waits for the storage's tasks by running the main loop. The first setting must store,
 * replace and delete entries; the other two must report unavailable, and their calls must fail
 * with that code rather than hang.
 */
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "desktop/secure_storage_plugin.h"
#include "desktop_session/private_bus.h"
#include "fakes/secret_service.h"
#include "foundation/scheduler.h"
#include "support/own_process.h"

namespace quelvo {
namespace {

// Runs the main loop until the task is done, then returns its value or lets its exception through
// to the caller, which the tests for a missing service rely on.
template <class T>
T awaitKeyring(Task<T> task) {
  EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "keyring call did not finish";
  return task.get();
}
void awaitKeyring(Task<void> task) {
  EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "keyring call did not finish";
  task.get();
}

// Turns a failed call into its error code, so that a test can compare it in one line. Success
// gives a text that equals none of the expected codes.
std::string codeOf(Task<void> task) {
  try {
    awaitKeyring(std::move(task));
  } catch (const PlatformException& e) {
    return e.code();
  }
  return "no error";
}

// Each test gets its own bus, so a Secret Service is there only when the test starts one, and its
// own process: the session bus connection a process makes at its first use stays its only one.
class Keyring : public ::testing::Test {
 protected:
  // libsecret caches one default service object for the process; this drops it so that none is
  // carried into the next test.
  void TearDown() override { secret_service_disconnect(); }
  desktop::LibsecretStorage storage;
};

TEST_F(Keyring, StoresReadsReplacesAndDeletesAgainstASecretService) {
  testing::inOwnProcess([&] {
    std::string why;
    auto service = fakes::SecretServiceSession::start(&why);  // gnome-keyring on a bus of its own
    if (!service) GTEST_SKIP() << why;

    EXPECT_TRUE(awaitKeyring(storage.isAvailable()));
    EXPECT_EQ(awaitKeyring(storage.read("access_token")), std::nullopt);
    awaitKeyring(storage.write("access_token", "t1"));
    awaitKeyring(storage.write("refresh_token", "r1"));
    // Writing a key a second time must replace its entry and leave refresh_token alone.
    awaitKeyring(storage.write("access_token", "t2 with ünïcode"));
    EXPECT_EQ(awaitKeyring(storage.read("access_token")), "t2 with ünïcode");
    EXPECT_EQ(awaitKeyring(storage.read("refresh_token")), "r1");

    awaitKeyring(storage.remove("access_token"));
    EXPECT_EQ(awaitKeyring(storage.read("access_token")), std::nullopt);
    EXPECT_EQ(awaitKeyring(storage.read("refresh_token")), "r1");  // other entries stay
    awaitKeyring(storage.remove("access_token"));                  // absent: no error
  });
}

TEST_F(Keyring, ReportsUnavailableWithoutASecretService) {
  testing::inOwnProcess([&] {
    std::string why;
    auto bus = desktop_session::PrivateBus::start(&why);
    if (!bus) GTEST_SKIP() << why;
    bus->useForThisProcess();
    EXPECT_FALSE(awaitKeyring(storage.isAvailable()));
    try {
      awaitKeyring(storage.read("access_token"));
      ADD_FAILURE() << "read answered without a Secret Service";
    } catch (const PlatformException& e) {
      EXPECT_EQ(e.code(), kPlatformUnavailable);
    }
    EXPECT_EQ(codeOf(storage.write("access_token", "t")), kPlatformUnavailable);
    EXPECT_EQ(codeOf(storage.remove("access_token")), kPlatformUnavailable);
  });
}

TEST(KeyringWithoutBus, ReportsUnavailable) {
  testing::inOwnProcess([&] {
    // Set before the storage is first used, because the address is looked up when the process
    // connects to its session bus.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quelvo-no-bus", TRUE);
    desktop::LibsecretStorage storage;
    EXPECT_FALSE(awaitKeyring(storage.isAvailable()));
    EXPECT_EQ(codeOf(storage.write("k", "v")), kPlatformUnavailable);
    secret_service_disconnect();
  });
}

}  // namespace
}  // namespace quelvo
