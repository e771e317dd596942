// The daemon client against the fake daemon: one connection carrying a call and then the event
// stream, as a watched status does.
#include <gtest/gtest.h>

#include <thread>

#include "fakes/fake_daemon.h"
#include "internal/ipc/client.h"

using namespace quelvovpn;
using base::Context;
using nlohmann::json;
using quelvo::fakes::FakeDaemon;

TEST(DaemonSession, StatusThenEventsOnOneConnection) {
  auto fd = FakeDaemon::started();
  fd->setTunnel("connected", "vless", "1485");
  auto dialled = ipc::Dial(Context::background(), fd->socketPath());
  ASSERT_TRUE(dialled.ok()) << dialled.error().text();
  auto& c = *dialled.value();
  ipc::StatusResult st;
  ASSERT_FALSE(c.CallInto(Context::background(), "status", std::nullopt, st));
  EXPECT_EQ(st.State, "connected");
  EXPECT_EQ(st.Protocol, "vless");

  std::vector<std::string> states;
  std::thread changer([&] {
    fd->waitForSubscribers(1);
    fd->setTunnel("disconnected");
  });
  const base::Error err = c.Subscribe(
      Context::background(), "events", std::nullopt,
      [&](const std::string&, bool, const json& data, const ipc::Error*, const std::string&) {
        ipc::StatusResult ev;
        if (data.is_null() || ipc::fromJSON(data, ev)) return true;
        states.push_back(ev.State);
        return ev.State != "disconnected";
      });
  changer.join();
  EXPECT_FALSE(err) << err.text();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), "disconnected");
  const auto reqs = fd->requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].idText(), "1");
  EXPECT_EQ(reqs[0].method, "status");
  EXPECT_FALSE(reqs[0].hasParams);
  EXPECT_EQ(reqs[1].idText(), "2");
  EXPECT_EQ(reqs[1].method, "events");
  EXPECT_EQ(fd->connectionCount(), 1u);
}

TEST(DaemonSession, AuthLoginCarriesTheSessionAndThePeerIsChecked) {
  auto fd = FakeDaemon::started();
  auto dialled = ipc::Dial(Context::background(), fd->socketPath());
  ASSERT_TRUE(dialled.ok());
  auto& c = *dialled.value();
  // The fake runs as this user on a path of its own, which the check allows (as root it always is).
  EXPECT_FALSE(c.CheckPeerForSession());
  ipc::AuthLoginParams p{"acc", "ref", "me@example.com", "", "password", false};
  ASSERT_FALSE(c.Call(Context::background(), "auth.login", ipc::toJSON(p)));
  EXPECT_EQ(
      fd->session(),
      json::parse(
          R"({"access_token":"acc","refresh_token":"ref","email":"me@example.com","login_method":"password"})"));
}
