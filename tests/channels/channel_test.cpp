/*
 * Drives the channel stack from raw bytes on InProcessMessenger, through MethodChannel calls and
 * replies, up to the typed services that PluginRegistry hands out. Sending only queues work, so
 * the messaging tests send first, run the fake clock until idle and then read what arrived.
 * Results are collected in locals that the handlers capture by reference, which means the clock
 * must run while those locals are alive. The registry test needs no clock, but it does need a
 * registry made current by a scope object.
 */
#include <gtest/gtest.h>

#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "channels/plugin_registry.h"
#include "foundation/scheduler.h"

namespace quelvo {
namespace {

// The clock is declared first, so it is built before the messenger and destroyed after it.
class Channels : public ::testing::Test {
 protected:
  ScopedFakeScheduler clock;
  InProcessMessenger messenger;
};

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST_F(Channels, MessagesArriveLaterAndInOrder) {
  std::vector<std::string> got;
  // The size check lets just the first delivery send again. Without it each delivery would queue
  // another message and runUntilIdle would not come to an end.
  messenger.setMessageHandler("c", [&](const Bytes& m, BinaryReply) {
    got.emplace_back(m.begin(), m.end());
    // A message sent from a handler queues behind the ones already sent.
    if (got.size() == 1) messenger.send("c", text("from-handler"));
  });
  messenger.send("c", text("1"));
  messenger.send("c", text("2"));
  EXPECT_TRUE(got.empty());  // never inside send
  clock.runUntilIdle();
  EXPECT_EQ(got, (std::vector<std::string>{"1", "2", "from-handler"}));
}

TEST_F(Channels, MessagesWithoutAReplyWaitForTheirHandler) {
  messenger.send("late", text("1"));
  messenger.send("late", text("2"));
  // Running to idle with no handler set proves that the messages are held by the messenger, not
  // merely scheduled.
  clock.runUntilIdle();
  std::vector<std::string> got;
  messenger.setMessageHandler(
      "late", [&](const Bytes& m, BinaryReply) { got.emplace_back(m.begin(), m.end()); });
  // Sent once the handler is set but before the held messages are delivered, so "3" could overtake
  // "1" and "2" if held and new messages took separate paths.
  messenger.send("late", text("3"));
  EXPECT_TRUE(got.empty());
  clock.runUntilIdle();
  EXPECT_EQ(got, (std::vector<std::string>{"1", "2", "3"}));

  // Only the newest few wait.
  for (size_t i = 0; i < kMaxWaitingMessagesPerChannel + 3; ++i) {
    messenger.send("crowded", text(std::to_string(i)));
  }
  clock.runUntilIdle();
  // The list still holds the three messages from "late", which would spoil the count below.
  got.clear();
  messenger.setMessageHandler(
      "crowded", [&](const Bytes& m, BinaryReply) { got.emplace_back(m.begin(), m.end()); });
  clock.runUntilIdle();
  // With three messages over the limit, "0", "1" and "2" are dropped as the oldest, so the first
  // one left is "3".
  ASSERT_EQ(got.size(), kMaxWaitingMessagesPerChannel);
  EXPECT_EQ(got.front(), "3");
}

TEST_F(Channels, InvokeAnswersResultErrorOrNotImplemented) {
  MethodChannel channel(messenger, appChannel("demo"));
  EXPECT_EQ(channel.name(), "com.quelvovpn.desktop/demo");
  // Unlike a plain send, a call that expects an answer does not wait for a handler to appear: it
  // is answered as not implemented.
  auto unhandled = channel.invoke("ping");
  clock.runUntilIdle();
  ASSERT_TRUE(unhandled.done());
  EXPECT_TRUE(unhandled.get().isNotImplemented());

  // Keeps one call open until the test completes it, to show that the calls issued after it are
  // still answered.
  Completer<MethodResult> later;
  channel.setMethodCallHandler([&](const MethodCall& call) -> Task<MethodResult> {
    if (call.method == "echo") return readyTask(MethodResult::success(call.arguments));
    if (call.method == "later") return later.future();
    // The lambda is no coroutine, so both throws leave the handler itself before a Task exists. A
    // PlatformException keeps its code and message, while other exceptions are reported under the
    // code "error".
    if (call.method == "refuse") throw PlatformException("unavailable", "no service");
    if (call.method == "crash") throw std::runtime_error("boom");
    return readyTask(MethodResult::notImplemented());
  });
  auto echo = channel.invoke("echo", EncodableList{"x", 1});
  auto pending = channel.invoke("later");
  auto refused = channel.invoke("refuse");
  auto crashed = channel.invoke("crash");
  auto unknown = channel.invoke("unknown");
  clock.runUntilIdle();
  EXPECT_EQ(echo.get().value(), (EncodableValue(EncodableList{"x", 1})));
  EXPECT_EQ(refused.get().error().code, "unavailable");
  EXPECT_EQ(refused.get().error().message, "no service");
  EXPECT_EQ(crashed.get().error().code, "error");
  EXPECT_TRUE(unknown.get().isNotImplemented());
  EXPECT_FALSE(pending.done());
  later.complete(MethodResult::success(7));
  clock.runUntilIdle();
  EXPECT_EQ(pending.get().value(), EncodableValue(7));

  channel.setMethodCallHandler(nullptr);
  auto removed = channel.invoke("echo");
  clock.runUntilIdle();
  EXPECT_TRUE(removed.get().isNotImplemented());
}

TEST_F(Channels, MalformedTrafficIsAnsweredNotFollowed) {
  MethodChannel channel(messenger, "raw");
  int calls = 0;
  channel.setMethodCallHandler([&](const MethodCall&) {
    ++calls;
    return readyTask(MethodResult::success());
  });
  Bytes reply;
  // A lone byte 42 does not decode as a method call, so the caller gets an error envelope and the
  // handler is not run.
  messenger.send("raw", Bytes{42}, [&](const Bytes& r) { reply = r; });
  clock.runUntilIdle();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(StandardMethodCodec::instance().decodeEnvelope(reply).error().code, "malformed_call");

  // The first reply settles the call even though it cannot be decoded. The second would decode as
  // a success holding null, so accepting it would hide the malformed_reply error.
  messenger.setMessageHandler("garbled", [](const Bytes&, BinaryReply reply) {
    reply(Bytes{9});
    reply(Bytes{0, 0});  // a second answer is ignored
  });
  // The channel is a temporary that is gone before the clock runs, so the pending answer must not
  // depend on it.
  auto answer = MethodChannel(messenger, "garbled").invoke("x");
  clock.runUntilIdle();
  EXPECT_EQ(answer.get().error().code, "malformed_reply");
}

TEST_F(Channels, SendDoesNotWaitForAnAnswer) {
  MethodChannel channel(messenger, kGtkApplicationChannel);
  std::vector<std::vector<std::string>> lines;
  channel.setMethodCallHandler([&](const MethodCall& call) {
    if (call.method == kCommandLineMethod) lines.push_back(*stringsOf(call.arguments));
    return readyTask(MethodResult::success());
  });
  channel.send(kCommandLineMethod, toEncodable({"a"}));
  // An empty argument list must still arrive as a line of its own, not be skipped.
  channel.send(kCommandLineMethod, toEncodable({}));
  clock.runUntilIdle();
  EXPECT_EQ(lines, (std::vector<std::vector<std::string>>{{"a"}, {}}));
}

struct Greeter {
  static constexpr const char* kServiceName = "greeter";
  virtual ~Greeter() = default;
  virtual std::string hello() = 0;
};
struct EnglishGreeter : Greeter {
  std::string hello() override { return "hello"; }
};
struct FakeGreeter : Greeter {
  std::string hello() override { return "fake"; }
};

TEST_F(Channels, RegistryHandsOutTypedServicesAndKeepsPluginOrder) {
  PluginRegistry registry(messenger);
  EXPECT_EQ(platformService<Greeter>(), nullptr);  // no current registry
  ScopedPluginRegistry scope(registry);
  EXPECT_EQ(platformService<Greeter>(), nullptr);  // nothing registered
  registry.registrarFor("alerts");
  registry.registrarFor("greeting").provide<Greeter>(std::make_shared<EnglishGreeter>());
  // Asking again for a known plugin returns the same registrar and adds no second name to the list
  // checked next.
  EXPECT_EQ(&registry.registrarFor("alerts"), &registry.registrarFor("alerts"));
  EXPECT_EQ(registry.pluginNames(), (std::vector<std::string>{"alerts", "greeting"}));
  EXPECT_EQ(platformService<Greeter>()->hello(), "hello");
  // A later provide for the same type replaces the service a plugin gave, which is how a fake can
  // take the place of the real one.
  registry.provide<Greeter>(std::make_shared<FakeGreeter>());
  EXPECT_EQ(platformService<Greeter>()->hello(), "fake");
}

}  // namespace
}  // namespace quelvo
