// The assistant's controller against the fake backend's scripted assistant: sending with its
// limits, retries and checkout fields, the history, confirm and cancel, export, clear, and every
// operation ending silently once the account moved on.
#include "features/oskel/oskel_controller.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "fakes/assistant_routes.h"
#include "fakes/fake_backend.h"
#include "fakes/refusing_base.h"
#include "fakes/unsigned_jwt.h"
#include "features/oskel/oskel_checkout_facts.h"
#include "foundation/scheduler.h"
#include "foundation/scrub.h"
#include "services/assistant_draft.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/assistant_api.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

std::optional<OskelCheckoutContext> oskelTestResolved() {
  return OskelCheckoutContext::resolve(true, "none", true);
}

class OskelControllerTest : public ::testing::Test {
 protected:
  OskelControllerTest() {
    Prefs::resetForTest();
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    backend = fakes::FakeBackend::started();
    base = backend->apiBase();
    MyAPI::hooks().endpoint.currentBase = [this] { return base; };
    data = std::make_shared<fakes::AssistantFakeData>();
    fakes::installAssistantRoutes(*backend, data, [](const fakes::FakeRequest& r) {
      return r.bearer() ? std::string("me") : std::string();
    });
    signIn("C-1");
  }
  ~OskelControllerTest() override {
    backend.reset();
    MyAPI::resetForTest();
  }
  void signIn(const std::string& client) {
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.exp = 4102444800, .clientId = client}));
    MyAPI::_raiseAccountRevision();
  }
  // `realLimit`: a run of thousands of fake requests outlasts the usual ten seconds under the
  // sanitizers.
  template <class T>
  T await(const Task<T>& task, std::chrono::milliseconds realLimit = std::chrono::seconds(10)) {
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
          clock.runUntilIdle();
          return task.done();
        },
        realLimit));
    return task.get();
  }
  void await(const Task<void>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    task.get();
  }
  std::vector<json> posted() {
    std::vector<json> out;
    for (const auto& r : backend->requests("POST", "/assistant/messages")) out.push_back(r.json());
    return out;
  }

  ScopedFakeScheduler clock;
  std::unique_ptr<fakes::FakeBackend> backend;
  std::string base;
  std::shared_ptr<fakes::AssistantFakeData> data;
};

TEST_F(OskelControllerTest, SendsWithinTheLimitInKeyOrder) {
  OskelController oskel(
      [](AccountRequestScope, std::function<bool()>) { return readyTask(oskelTestResolved()); });
  EXPECT_FALSE(await(oskel.send("   ", "en", "home")));
  EXPECT_FALSE(await(oskel.send(std::string(8001, 'a'), "en", "home")));
  EXPECT_EQ(oskel.errorKey, std::optional<std::string>("oskel_message_too_long"));
  EXPECT_TRUE(posted().empty());

  // 2000 four-byte characters are exactly 8000 bytes.
  std::string longest;
  for (int i = 0; i < 2000; ++i) longest += "\xF0\x9F\x98\x80";
  OskelClientStateProvider provider = [] {
    return readyTask(std::optional<nlohmann::ordered_json>(nlohmann::ordered_json{{"vpn", "off"}}));
  };
  EXPECT_TRUE(await(oskel.send(" " + longest + " ", "ru", "home", provider)));
  ASSERT_EQ(posted().size(), 1u);
  const json body = posted().at(0);
  std::vector<std::string> keys;
  const auto wire =
      nlohmann::ordered_json::parse(backend->requests("POST", "/assistant/messages").at(0).body);
  for (const auto& item : wire.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"request_id", "message", "locale", "client_platform",
                                            "client_actions", "screen", "client_state",
                                            "install_channel", "in_app_checkout"}));
  EXPECT_EQ(body["message"], longest);
  EXPECT_EQ(body["client_platform"], "linux");
  EXPECT_EQ(body["client_actions"].size(), 8u);
  ASSERT_EQ(oskel.messages.size(), 2u);
  EXPECT_EQ(oskel.messages[0].id, body["request_id"].get<std::string>());
  EXPECT_EQ(oskel.messages[0].role, "user");
  EXPECT_EQ(oskel.messages[1].role, "assistant");
  EXPECT_EQ(oskel.unreadReplies, 1);
  EXPECT_FALSE(oskel.pendingRequest);
  EXPECT_FALSE(oskel.busy);
  EXPECT_EQ(oskel._checkoutFieldsAccepted, std::optional<bool>(true));
}

TEST_F(OskelControllerTest, NetworkFailuresKeepThePendingRequest) {
  OskelController oskel;
  base = fakes::refusingBase();
  auto sending = oskel.send("first text", "en", "home");
  for (const auto wait :
       {std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)}) {
    ASSERT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return clock.nextTimerIn() == std::optional<Duration>(wait);
    }));
    clock.advance(wait);
  }
  EXPECT_FALSE(await(sending));
  EXPECT_EQ(oskel.errorKey, std::optional<std::string>("oskel_unavailable"));
  ASSERT_TRUE(oskel.pendingRequest);
  EXPECT_TRUE(oskel.messages.empty());
  const std::string id = (*oskel.pendingRequest)["request_id"];

  base = backend->apiBase();
  EXPECT_TRUE(await(oskel.send("other text", "en", "home")));
  ASSERT_EQ(posted().size(), 1u);
  EXPECT_EQ(posted()[0]["request_id"], id);
  EXPECT_EQ(posted()[0]["message"], "first text");
  EXPECT_EQ(oskel.messages.at(0).text, "first text");
}

TEST_F(OskelControllerTest, CheckoutFieldsDroppedAfterOneRejection) {
  OskelController oskel(
      [](AccountRequestScope, std::function<bool()>) { return readyTask(oskelTestResolved()); });
  backend->onSequence(
      "POST", "/assistant/messages",
      {FakeResponse::refusal(400, "Bad", "invalid_request"),
       FakeResponse::success(
           {{"schema", 1}, {"message", {{"id", "r1"}, {"role", "assistant"}, {"text", "ok"}}}}),
       FakeResponse::success(
           {{"schema", 1},
            {"message", {{"id", "r1"}, {"role", "assistant"}, {"text", "again"}}}})});
  oskel.isOpen = true;
  EXPECT_TRUE(await(oskel.send("hello", "en", "home")));
  ASSERT_EQ(posted().size(), 2u);
  EXPECT_TRUE(posted()[0].contains("install_channel"));
  EXPECT_FALSE(posted()[1].contains("install_channel"));
  EXPECT_FALSE(posted()[1].contains("in_app_checkout"));
  EXPECT_EQ(posted()[1]["request_id"], posted()[0]["request_id"]);
  EXPECT_EQ(oskel._checkoutFieldsAccepted, std::optional<bool>(false));
  EXPECT_EQ(oskel.unreadReplies, 0);

  // A reply whose id is already listed appends nothing.
  EXPECT_TRUE(await(oskel.send("hello again", "en", "home")));
  ASSERT_EQ(posted().size(), 3u);
  EXPECT_FALSE(posted()[2].contains("install_channel"));
  EXPECT_EQ(oskel.messages.size(), 2u);

  // A rejection without checkout fields drops the request.
  backend->on("POST", "/assistant/messages", FakeResponse::refusal(400, "Bad", "invalid_request"));
  EXPECT_FALSE(await(oskel.send("third", "en", "home")));
  EXPECT_EQ(posted().size(), 4u);
  EXPECT_EQ(oskel.errorKey, std::optional<std::string>("oskel_invalid_request"));
  EXPECT_FALSE(oskel.pendingRequest);

  // With the panel closed only a new assistant reply counts as unread.
  const auto reply = [](const char* id, const char* role) {
    return FakeResponse::success(
        {{"schema", 1}, {"message", {{"id", id}, {"role", role}, {"text", "t"}}}});
  };
  backend->onSequence("POST", "/assistant/messages",
                      {reply("r1", "assistant"), reply("u9", "user"), reply("r2", "assistant")});
  oskel.isOpen = false;
  EXPECT_TRUE(await(oskel.send("known", "en", "home")));
  EXPECT_EQ(oskel.messages.size(), 2u);
  EXPECT_EQ(oskel.unreadReplies, 0);
  EXPECT_TRUE(await(oskel.send("user role", "en", "home")));
  EXPECT_EQ(oskel.messages.size(), 4u);
  EXPECT_EQ(oskel.unreadReplies, 0);
  EXPECT_TRUE(await(oskel.send("new", "en", "home")));
  EXPECT_EQ(oskel.unreadReplies, 1);
}

TEST_F(OskelControllerTest, SignInAndAccountChanges) {
  OskelController oskel;
  backend->on("POST", "/assistant/messages", FakeResponse::refusal(401, "No", "unauthorized"));
  EXPECT_FALSE(await(oskel.send("hello", "en", "home")));
  EXPECT_EQ(oskel.errorKey, std::optional<std::string>("oskel_sign_in"));
  EXPECT_EQ(posted().size(), 1u);
  EXPECT_EQ(backend->requestCount(), 1u);

  // The account changes while the reply is on its way: nothing is appended or recorded.
  backend->on(
      "POST", "/assistant/messages",
      FakeResponse::success(
          {{"schema", 1}, {"message", {{"id", "r1"}, {"role", "assistant"}, {"text", "ok"}}}})
          .after(std::chrono::milliseconds(300)));
  const int64_t serial = oskel.errorSerial;
  auto sending = oskel.send("hello", "en", "home");
  ASSERT_TRUE(backend->waitForRequests("/assistant/messages", 2, fakes::kDefaultWait, [&] {
    clock.runUntilIdle();
    g_main_context_iteration(nullptr, FALSE);
  }));
  signIn("C-2");
  EXPECT_FALSE(await(sending));
  EXPECT_TRUE(oskel.messages.empty());
  EXPECT_EQ(oskel.errorSerial, serial);
  EXPECT_FALSE(oskel.busy);

  // Signed out nothing is sent and nothing recorded (the panel offers the sign-in instead).
  MyAPI::_setAccessToken(std::nullopt);
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(await(oskel.send("hello", "en", "home")));
  EXPECT_FALSE(oskel.errorKey);
  EXPECT_EQ(oskel.errorSerial, serial);
  EXPECT_FALSE(oskel.busy);
  EXPECT_EQ(posted().size(), 2u);
}

TEST_F(OskelControllerTest, HistoryPagesAndExport) {
  OskelController oskel;
  {
    std::lock_guard lock(data->mu);
    for (int i = 0; i < 30; ++i) {
      fakes::assistantFakeConverse(data->of("me"), "message " + std::to_string(i),
                                   "req-" + std::to_string(i));
    }
  }
  await(oskel.load());
  EXPECT_EQ(oskel.messages.size(), 50u);
  ASSERT_TRUE(oskel.nextCursor);
  EXPECT_TRUE(oskel.canExportHistory);
  EXPECT_TRUE(oskel.loaded);
  await(oskel.load(true));
  EXPECT_EQ(oskel.messages.size(), 60u);
  EXPECT_EQ(oskel.messages.front().id, "req-0");
  EXPECT_FALSE(oskel.nextCursor);
  const size_t requests = backend->requestCount();
  await(oskel.load(true));
  EXPECT_EQ(backend->requestCount(), requests);

  const json exported = json::parse(await(oskel.exportHistory()));
  EXPECT_EQ(exported["schema"], 1);
  EXPECT_EQ(exported["messages"].size(), 60u);
  EXPECT_EQ(backend->requests("GET", "/assistant/history/export").size(), 2u);
  EXPECT_EQ(exported["messages"][0].size(), 5u);

  // One bad message fails the page and leaves the conversation.
  backend->on("GET", "/assistant/history",
              FakeResponse::success(
                  {{"schema", 1},
                   {"messages", json::array({{{"id", "x"}, {"role", "assistant"}, {"text", "ok"}},
                                             {{"id", "y"}, {"role", "bot"}, {"text", "no"}}})}}));
  await(oskel.load());
  EXPECT_EQ(oskel.errorKey, std::optional<std::string>("oskel_unavailable"));
  EXPECT_EQ(oskel.messages.size(), 60u);

  // The export announced at another address stays off.
  backend->on("GET", "/assistant/history",
              FakeResponse::success({{"schema", 1},
                                     {"messages", json::array()},
                                     {"capabilities", {{"history_export", true}}},
                                     {"history_export_url", "/elsewhere"}}));
  await(oskel.load());
  EXPECT_FALSE(oskel.canExportHistory);
  EXPECT_THROW(await(oskel.exportHistory()), OskelFormatError);
}

TEST_F(OskelControllerTest, ExportLimits) {
  OskelController oskel;
  oskel.canExportHistory = true;
  const json row = {{"id", "m"}, {"role", "user"}, {"text", "t"}};
  backend->on("GET", "/assistant/history/export",
              FakeResponse::success(
                  {{"schema", 1}, {"messages", json::array({row})}, {"next_cursor", "same"}}));
  EXPECT_THROW(await(oskel.exportHistory()), OskelFormatError);
  EXPECT_EQ(backend->requests("GET", "/assistant/history/export").size(), 2u);

  // Distinct cursors: 2000 of them (2001 pages) are read; one more page fails the export.
  for (const int last : {2000, 2001}) {
    SCOPED_TRACE(last);
    backend->on("GET", "/assistant/history/export", [row, last](const fakes::FakeRequest& r) {
      const std::string before = r.query.starts_with("before=") ? r.query.substr(7) : "0";
      const int page = std::stoi(before);
      const json next = page < last ? json(std::to_string(page + 1)) : json(nullptr);
      return FakeResponse::success(
          {{"schema", 1}, {"messages", json::array({row})}, {"next_cursor", next}});
    });
    backend->clearRequests();
    if (last == 2000) {
      EXPECT_EQ(
          json::parse(await(oskel.exportHistory(), std::chrono::minutes(3)))["messages"].size(),
          2001u);
    } else {
      EXPECT_THROW(await(oskel.exportHistory(), std::chrono::minutes(3)), OskelFormatError);
    }
    EXPECT_EQ(backend->requests("GET", "/assistant/history/export").size(), 2001u);
  }

  json big = row;
  big["text"] = std::string(kOskelLargestExportBytes, 'x');
  backend->on("GET", "/assistant/history/export",
              FakeResponse::success(
                  {{"schema", 1}, {"messages", json::array({big})}, {"next_cursor", nullptr}}));
  EXPECT_THROW(await(oskel.exportHistory()), OskelFormatError);
  backend->on("GET", "/assistant/history/export",
              FakeResponse::success({{"schema", 1}, {"messages", "none"}}));
  EXPECT_THROW(await(oskel.exportHistory()), OskelFormatError);
  backend->on("GET", "/assistant/history/export",
              FakeResponse::success({{"schema", 2}, {"messages", json::array()}}));
  EXPECT_THROW(await(oskel.exportHistory()), OskelFormatError);
  backend->on("GET", "/assistant/history/export",
              FakeResponse::success({{"schema", "1"}, {"messages", json::array()}}));
  EXPECT_THROW(await(oskel.exportHistory()), OskelFormatError);
  backend->on("GET", "/assistant/history/export",
              FakeResponse::success({{"schema", 1.0}, {"messages", json::array()}}));
  EXPECT_EQ(json::parse(await(oskel.exportHistory()))["messages"].size(), 0u);
}

TEST_F(OskelControllerTest, ConfirmAndCancel) {
  OskelController oskel;
  EXPECT_TRUE(await(oskel.send("an order and support please", "en", "home")));
  ASSERT_EQ(oskel.messages.at(1).actions.size(), 2u);
  const OskelAction support = oskel.messages[1].actions[0];
  const OskelAction order = oskel.messages[1].actions[1];
  ASSERT_EQ(order.kind, "order_create");

  const auto result = await(oskel.act(order));
  ASSERT_TRUE(result);
  EXPECT_TRUE((*result)["payment_url"].is_string());
  EXPECT_EQ(oskel.actionView(order).status, "completed");
  EXPECT_EQ(oskel.actionResults[order.id], *result);
  EXPECT_FALSE(await(oskel.act(order)));  // no longer pending
  EXPECT_EQ(backend->requests("POST", "/assistant/actions/" + order.id + "/confirm").size(), 1u);

  EXPECT_TRUE(await(oskel.act(support, true)));
  EXPECT_EQ(oskel.actionView(support).status, "cancelled");
  EXPECT_EQ(backend->requests("POST", "/assistant/actions/" + support.id + "/cancel").at(0).body,
            "{}");
}

TEST_F(OskelControllerTest, AConfirmThatTimesOutIsUncertain) {
  OskelController oskel;
  EXPECT_TRUE(await(oskel.send("order", "en", "home")));
  const OskelAction order = oskel.messages.at(1).actions.at(0);
  const std::string path = "/assistant/actions/" + order.id + "/confirm";
  backend->on("POST", path, FakeResponse::hang());
  auto confirming = oskel.act(order);
  ASSERT_TRUE(backend->waitForRequests(path, 1, fakes::kDefaultWait, [&] {
    clock.runUntilIdle();
    g_main_context_iteration(nullptr, FALSE);
  }));
  clock.advance(kAssistantReceiveTimeout + std::chrono::seconds(1));
  EXPECT_FALSE(await(confirming));
  EXPECT_EQ(oskel.errorKey, std::optional<std::string>("oskel_check_status"));
  EXPECT_TRUE(oskel.uncertainActionIds.contains(order.id));
  EXPECT_EQ(oskel.uncertainRevisions[order.id], MyAPI::accountRevision().value());
  EXPECT_FALSE(await(oskel.act(order)));
  EXPECT_EQ(backend->requests("POST", path).size(), 1u);

  // A history load that shows it decided ends the uncertainty.
  {
    std::lock_guard lock(data->mu);
    data->of("me").messages[1]["actions"][0]["status"] = "completed";
  }
  await(oskel.load());
  EXPECT_FALSE(oskel.uncertainActionIds.contains(order.id));
}

TEST_F(OskelControllerTest, ClearResetAndDrafts) {
  OskelController oskel;
  EXPECT_TRUE(await(oskel.send("hello", "en", "home")));
  oskel.isOpen = true;
  const int64_t serial = oskel.errorSerial + 1;
  oskel.showError("oskel_unavailable");
  await(oskel.clear());
  EXPECT_TRUE(oskel.messages.empty());
  EXPECT_TRUE(oskel.loaded);
  EXPECT_TRUE(oskel.isOpen);
  EXPECT_EQ(oskel.errorSerial, serial);
  EXPECT_EQ(backend->requests("DELETE", "/assistant/history").size(), 1u);

  oskel.isOpen = false;
  oskel.unreadReplies = 2;
  const std::string token = "Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJlc2ln";
  oskel.openWithDraft("  ");
  EXPECT_FALSE(oskel.isOpen);
  oskel.openWithDraft("check failed: " + token);
  EXPECT_TRUE(oskel.isOpen);
  EXPECT_EQ(oskel.unreadReplies, 0);
  const auto draft = oskel.takeDraft();
  ASSERT_TRUE(draft);
  EXPECT_EQ(*draft, scrubText("check failed: " + token));
  EXPECT_EQ(draft->find("c2lnbmF0dXJlc2ln"), std::string::npos);
  EXPECT_FALSE(oskel.takeDraft());

  // The draft seam other screens call reaches the process-wide controller.
  AssistantDraftSeams::resetForTest();
  resetOskelControllerForTest();
  installOskelController();
  assistantDraftSeams().openWithDraft("Please help");
  EXPECT_TRUE(oskelController().isOpen);
  EXPECT_EQ(oskelController().takeDraft(), std::optional<std::string>("Please help"));
}

TEST_F(OskelControllerTest, ATestResetRetiresAControllerStillSending) {
  resetOskelControllerForTest();
  OskelController& old = oskelController();
  const int64_t oldGeneration = old._generation;
  auto sending = old.send("hello", "en", "home");
  ASSERT_FALSE(sending.done()) << "the send waits for its reply";
  resetOskelControllerForTest();
  EXPECT_NE(&oskelController(), &old);
  EXPECT_GT(oskelController()._generation, oldGeneration + 1)
      << "nothing captured under the old controller passes a check of the new";
  // The running send finishes on the retired controller and ends silently.
  EXPECT_FALSE(await(sending));
  EXPECT_FALSE(old.busy);
  EXPECT_TRUE(oskelController().messages.empty());
  EXPECT_FALSE(oskelController().busy);
}

TEST_F(OskelControllerTest, CheckoutFactsOfTheAccount) {
  const auto read = [&] {
    return await(
        oskelReadCheckoutContext(MyAPI::captureAccountRequestScope(), [] { return true; }));
  };
  backend->on("GET", "/account/info",
              FakeResponse::success({{"in_app_checkout", true}, {"checkout_country", "RU"}}));
  auto context = read();
  ASSERT_TRUE(context);
  EXPECT_TRUE(context->resolved);
  EXPECT_TRUE(context->inAppCheckout);
  EXPECT_EQ(context->installChannel, "none");

  backend->on("GET", "/account/info", FakeResponse::refusal(500, "Down"));
  context = read();
  EXPECT_FALSE(context->resolved);
  EXPECT_FALSE(context->inAppCheckout);

  // A read whose guard no longer holds asks nothing.
  const size_t asked = backend->requests("GET", "/account/info").size();
  context =
      await(oskelReadCheckoutContext(MyAPI::captureAccountRequestScope(), [] { return false; }));
  EXPECT_FALSE(context->resolved);
  EXPECT_EQ(backend->requests("GET", "/account/info").size(), asked);

  // The process-wide controller sends the resolved facts and caches them.
  backend->on("GET", "/account/info",
              FakeResponse::success({{"in_app_checkout", true}, {"checkout_country", "RU"}}));
  resetOskelControllerForTest();
  EXPECT_TRUE(await(oskelController().send("hello", "en", "home")));
  EXPECT_EQ(posted().at(0)["install_channel"], "none");
  EXPECT_EQ(posted().at(0)["in_app_checkout"], true);
  ASSERT_TRUE(oskelController().checkoutContext);
  EXPECT_TRUE(await(oskelController().send("again", "en", "home")));
  EXPECT_EQ(backend->requests("GET", "/account/info").size(), asked + 1);
}

}  // namespace
}  // namespace quelvo
