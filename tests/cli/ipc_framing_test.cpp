// The control socket's framing, request ids and reply matching, against scripted daemon lines.
#include <gtest/gtest.h>

#include <thread>

#include "internal/base/format.h"
#include "internal/ipc/client.h"
#include "scripted_daemon.h"
#include "temp_dir.h"

using namespace quelvovpn;
using base::Context;
using nlohmann::json;
using test::ScriptedDaemon;
using test::TempDir;

namespace {

// Runs the real ipc::Client against a ScriptedDaemon on a Unix socket and checks what goes out and
// how each raw answer line is taken. The script is called on the daemon's thread for each request,
// so whatever it captures by reference must outlive the daemon and is declared before it. A call
// waits for the line carrying its own id, which is why this helper copies the id from the request.
// Subscriptions hand their lines to a callback until it returns false, an error arrives or the
// context ends.
std::string reply(const json& req, const json& data) {
  return json{{"id", req["id"]}, {"ok", true}, {"data", data}}.dump();
}

// ASSERT macros return without a value and can't be used in a function that returns one, so a
// failed dial is recorded with EXPECT and gives nullptr.
std::unique_ptr<ipc::Client> dial(const std::string& path) {
  auto c = ipc::Dial(Context::background(), path);
  EXPECT_TRUE(c.ok()) << c.error().text();
  return c.ok() ? std::move(c.value()) : nullptr;
}

}  // namespace

TEST(DaemonFraming, IdsCountPerConnectionAndParameterlessCallsHaveNoParams) {
  TempDir dir;
  ScriptedDaemon daemon(dir.file("d.sock"), [](const json& req) {
    return std::vector<std::string>{
        // An event of another request before the reply is skipped.
        R"({"id":"99","ok":true,"event":"status","data":{"state":"connecting"}})",
        reply(req, {{"state", "connected"}, {"signed_in", true}, {"mtu", 1380}, {"unknown", 1}}),
    };
  });
  auto c = dial(daemon.path());
  ipc::StatusResult st;
  // A base::Error converts to true when it holds an error, so ASSERT_FALSE here means that the
  // call succeeded.
  ASSERT_FALSE(c->CallInto(Context::background(), "status", std::nullopt, st));
  EXPECT_EQ(st.State, "connected");
  EXPECT_EQ(st.MTU, 1380);
  // The false flag is left out of the params that are sent; the expected line below has
  // destinations alone.
  ipc::RouteParams rp{{"10.0.0.0/8"}, false};
  ASSERT_FALSE(c->Call(Context::background(), "routes.add", ipc::toJSON(rp)));
  const auto reqs = daemon.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // Ids are strings that start at "1" on each connection. Without parameters the key is missing
  // altogether, not null.
  EXPECT_EQ(reqs[0], R"({"id":"1","method":"status"})");
  EXPECT_EQ(reqs[1],
            R"({"id":"2","method":"routes.add","params":{"destinations":["10.0.0.0/8"]}})");
  // Decoded status printed back: known keys only, in field order, "state" and "signed_in" always.
  EXPECT_EQ(base::encodeCompact(ipc::toJSON(st)),
            R"({"state":"connected","mtu":1380,"signed_in":true})");
}

TEST(DaemonFraming, RepliesThatEndACall) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // Compared as a prefix, so the JSON parser's own wording after it may vary.
    std::string wantError;  // empty: success
  };
  // A refusal ends the call even without an id. An event line is skipped when its id belongs to
  // another request, but counts as the reply when it carries this one. The deeply nested case
  // wants an ordinary error, not an exhausted stack.
  const Case cases[] = {
      {"refusal without a body",
       {R"({"ok":false})"},
       "the daemon refused the request without saying why"},
      {"refusal with a body",
       {R"({"id":"1","ok":false,"error":{"code":"permission_denied","message":"no access"}})"},
       "no access"},
      {"empty line", {""}, "daemon sent a line that is not JSON: "},
      {"id of the wrong type", {R"({"id":1,"ok":true})"}, "daemon sent a line that is not JSON: "},
      {"an event carrying this id is the reply", {R"({"id":"1","ok":true,"event":"x"})"}, ""},
      {"ok without data", {R"({"id":"1","ok":true})"}, ""},
      {"data of the wrong shape",
       {R"({"id":"1","ok":true,"data":{"state":{"a":1}}})"},
       "cannot unmarshal object into field StatusResult.state of type string"},
      {"closed before a reply", {ScriptedDaemon::kClose}, "the daemon closed the connection"},
      {"data nested 100,000 deep",
       {R"({"id":"1","ok":true,"data":)" + std::string(100000, '[') + std::string(100000, ']') +
        "}"},
       "daemon sent a line that is not JSON: nested too deeply"},
  };
  // Each case gets a new daemon and connection, because the scripted lines carry the fixed id "1",
  // which only the first request of a connection has.
  for (const auto& tc : cases) {
    TempDir dir;
    ScriptedDaemon daemon(dir.file("d.sock"), [&](const json&) { return tc.lines; });
    auto c = dial(daemon.path());
    ipc::StatusResult st;
    // A marker that shows whether CallInto wrote to the result: a reply without data must leave it
    // as it was.
    st.State = "untouched";
    const base::Error err = c->CallInto(Context::background(), "status", std::nullopt, st);
    if (tc.wantError.empty()) {
      EXPECT_FALSE(err) << tc.name << ": " << err.text();
    } else {
      ASSERT_TRUE(err) << tc.name;
      // rfind with position 0 looks only at the start of the text, so 0 means that it begins with
      // wantError.
      EXPECT_EQ(err.text().rfind(tc.wantError, 0), 0u) << tc.name << ": " << err.text();
    }
    if (std::string(tc.name) == "ok without data") {
      EXPECT_EQ(st.State, "untouched");
    }
  }
}

TEST(DaemonFraming, RefusalKeepsTheDaemonsCode) {
  TempDir dir;
  ScriptedDaemon daemon(dir.file("d.sock"), [](const json&) {
    return std::vector<std::string>{
        R"({"id":"1","ok":false,"error":{"code":"not_signed_in","message":"sign in first"}})"};
  });
  auto c = dial(daemon.path());
  const base::Error err =
      base::errorf("connecting: %w", c->Call(Context::background(), "connect", json::object()));
  // The daemon's error is found through the added context, so a caller can still branch on Code
  // while the printed text shows just the message.
  const auto* de = base::as<ipc::Error>(err);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(de->Code, "not_signed_in");
  EXPECT_EQ(err.text(), "connecting: sign in first");
}

TEST(DaemonFraming, LinesLongerThanTheBufferAreReadWhole) {
  TempDir dir;
  // With the JSON around it the line is longer than two full buffers, so it can't be read in one
  // or two fillings.
  const std::string big(2 * ipc::kLineBufferBytes, 'x');
  ScriptedDaemon daemon(dir.file("d.sock"), [&](const json& req) {
    return std::vector<std::string>{reply(req, {{"state", big}})};
  });
  auto c = dial(daemon.path());
  for (int call = 1; call <= 2; ++call) {  // and the connection still carries the next call
    SCOPED_TRACE(call);
    ipc::StatusResult st;
    ASSERT_FALSE(c->CallInto(Context::background(), "status", std::nullopt, st));
    EXPECT_EQ(st.State, big);
  }
}

TEST(DaemonFraming, NoDaemonNamesThePathAndKeepsTheSystemError) {
  TempDir dir;
  auto c = ipc::Dial(Context::background(), dir.file("missing.sock"));
  ASSERT_FALSE(c.ok());
  // The error wraps two others: ErrNoDaemon for the kind of failure and, checked below, the
  // SysError with its cause.
  EXPECT_TRUE(base::is(c.error(), ipc::ErrNoDaemon));
  EXPECT_EQ(c.error().text(), "no QuelvoVPN daemon is listening (" + dir.file("missing.sock") +
                                  "): connect: no such file or directory");
  ASSERT_NE(base::as<base::SysError>(c.error()), nullptr);
  // A missing socket is ENOENT, which must not look like a socket the user may not open.
  EXPECT_FALSE(base::as<base::SysError>(c.error())->isPermission());
}

TEST(DaemonEvents, SubscriptionSkipsBadLinesAndStopsWhenTheCallbackSaysSo) {
  TempDir dir;
  // The empty line and "not json" are skipped here, although an empty line ends a plain call with
  // an error. Events with a foreign id or none are delivered too.
  ScriptedDaemon daemon(dir.file("d.sock"), [](const json& req) {
    return std::vector<std::string>{
        reply(req, nullptr),
        "",
        "not json",
        R"({"id":"7","ok":true,"event":"status","data":{"state":"connecting"}})",
        R"({"ok":true,"event":"status","data":{"state":"connected"}})",
        R"({"ok":true,"event":"status","data":{"state":"never read"}})",
    };
  });
  auto c = dial(daemon.path());
  std::vector<std::string> seen;
  const base::Error err =
      c->Subscribe(Context::background(), "events", std::nullopt,
                   [&](const std::string& id, bool, const json& data, const ipc::Error*,
                       const std::string& event) {
                     seen.push_back(id + "/" + event + "/" +
                                    (data.is_null() ? "-" : data["state"].get<std::string>()));
                     // Returns false at the third line delivered, so the last scripted event never
                     // reaches the callback.
                     return seen.size() < 3;
                   });
  EXPECT_FALSE(err) << err.text();
  // Each entry is id/event/state. The first, "1//-", is the reply to the subscription itself,
  // which also goes through the callback, with no event name and null data.
  EXPECT_EQ(seen, (std::vector<std::string>{"1//-", "7/status/connecting", "/status/connected"}));
}

TEST(DaemonEvents, AnErrorLineEndsTheSubscriptionWithTheDaemonsError) {
  TempDir dir;
  ScriptedDaemon daemon(dir.file("d.sock"), [](const json& req) {
    return std::vector<std::string>{
        reply(req, nullptr), R"({"ok":false,"error":{"code":"internal","message":"engine died"}})"};
  });
  auto c = dial(daemon.path());
  // The callback always asks for more, so only the daemon's error line can end this subscription.
  const base::Error err = c->Subscribe(Context::background(), "events", std::nullopt,
                                       [](const std::string&, bool, const json&, const ipc::Error*,
                                          const std::string&) { return true; });
  ASSERT_NE(base::as<ipc::Error>(err), nullptr);
  EXPECT_EQ(base::as<ipc::Error>(err)->Code, "internal");
}

TEST(DaemonEvents, CancellingReturnsTheCancellationNotTheReadError) {
  TempDir dir;
  ScriptedDaemon daemon(dir.file("d.sock"), [](const json& req) {
    return std::vector<std::string>{reply(req, nullptr)};
  });
  auto c = dial(daemon.path());
  auto cc = base::withCancel(Context::background());
  // The reply triggers the callback, which cancels and still returns true. No further line
  // follows, so the client would wait on the socket for good if the cancellation didn't wake it.
  const base::Error err = c->Subscribe(
      cc.ctx, "events", std::nullopt,
      [&](const std::string&, bool, const json&, const ipc::Error*, const std::string&) {
        cc.cancel();  // as an interrupt would, while the stream is idle
        return true;
      });
  EXPECT_TRUE(base::is(err, base::ErrCanceled)) << err.text();
}

TEST(DaemonEvents, ACallWaitingForItsReplyEndsWithTheContext) {
  TempDir dir;
  // Declared before the daemon because the script cancels it from the daemon's thread. Locals are
  // destroyed in reverse order, so that thread is joined before cc goes away.
  auto cc = base::withCancel(Context::background());
  ScriptedDaemon daemon(dir.file("d.sock"), [&](const json&) {
    cc.cancel();  // the daemon never answers; the command is interrupted meanwhile
    return std::vector<std::string>{};
  });
  auto c = dial(daemon.path());
  // The request has to arrive before the script can cancel, so the context ends after sending,
  // with no reply to come.
  const base::Error err = c->Call(cc.ctx, "disconnect");
  EXPECT_TRUE(base::is(err, base::ErrCanceled)) << err.text();
}
