/*
 * Starts a SecretServiceSession and uses the secret-tool program to store, look up and clear a
 * secret on its bus. The session points DBUS_SESSION_BUS_ADDRESS at that bus, which the spawned
 * commands inherit, and puts the old address back when destroyed.
 */
#include "fakes/secret_service.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace quelvo::fakes {
namespace {

std::string run(const std::string& command, const std::string& input = {}) {
  // printf '%s' adds no line feed, so the stored secret is exactly the input.
  const std::string full = input.empty() ? command : "printf '%s' '" + input + "' | " + command;
  gchar* out = nullptr;
  gint status = 0;
  const gchar* argv[] = {"sh", "-c", full.c_str(), nullptr};
  g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
               &out, nullptr, &status, nullptr);
  std::string text = out ? out : "";
  g_free(out);
  return text;
}

TEST(SecretServiceSession, StoresAndFindsASecretOnAPrivateBus) {
  const std::string before =
      g_getenv("DBUS_SESSION_BUS_ADDRESS") ? g_getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  std::string why;
  auto session = SecretServiceSession::start(&why);
  // Where no session can be started, the test is skipped with the reason and does not fail.
  if (!session) GTEST_SKIP() << why;
  EXPECT_EQ(std::string(g_getenv("DBUS_SESSION_BUS_ADDRESS")), session->busAddress());
  EXPECT_NE(session->busAddress(), before);

  run("secret-tool store --label=quelvo-selftest app quelvo-selftest key k1", "s3cret");
  EXPECT_EQ(run("secret-tool lookup app quelvo-selftest key k1"), "s3cret");
  run("secret-tool clear app quelvo-selftest key k1");
  EXPECT_EQ(run("secret-tool lookup app quelvo-selftest key k1"), "");

  session.reset();
  const char* after = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(after ? std::string(after) : std::string(), before);
}

}  // namespace
}  // namespace quelvo::fakes
