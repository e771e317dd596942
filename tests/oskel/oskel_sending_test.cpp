// Sending from the panel: the client state built from the tunnel's status, a status read past
// its limit, the help prompt with and without a connection report, the pending message's retry
// and the prompt chips.
#include "fakes/refusing_base.h"
#include "features/oskel/oskel_device_actions.h"
#include "localization/translations.h"
#include "models/vpn_protocol_type.h"
#include "oskel/oskel_workspace_fixture.h"

namespace quelvo::testing {
namespace {

TEST_F(OskelWorkspaceTest, TheClientStateFollowsTheTunnelAndAStatusPastItsLimitGivesNone) {
  mount();
  MyVPN::state().activeServiceId = "77";
  const std::string protocol(wireName(MyVPN::state()._selectedProtocol));
  oskelSeams().vpnStatus.replace([] { return readyTask(TunnelStatus::connected); });
  auto connected = state()._clientState();
  await(connected);
  ASSERT_TRUE(connected.get());
  EXPECT_EQ(
      connected.get()->dump(),
      (nlohmann::ordered_json{{"vpn", "connected"}, {"protocol", protocol}, {"service_id", "77"}})
          .dump());

  oskelSeams().vpnStatus.replace([] { return readyTask(TunnelStatus::disconnected); });
  auto disconnected = state()._clientState();
  await(disconnected);
  ASSERT_TRUE(disconnected.get());
  EXPECT_FALSE(disconnected.get()->contains("service_id"));
  EXPECT_EQ((*disconnected.get())["vpn"], "disconnected");

  oskelSeams().vpnStatus.replace([] { return readyTask(TunnelStatus::disconnecting); });
  auto other = state()._clientState();
  await(other);
  EXPECT_FALSE(other.get());

  // A status that answers only after 3 s: the message goes out without a client state.
  oskelSeams().vpnStatus.replace([]() -> Task<TunnelStatus> {
    co_await sleep(Duration(3500));
    co_return TunnelStatus::connected;
  });
  open();
  tester->enterText(Key("oskel-composer"), "is it on?");
  tap("oskel-send");
  clock.advance(Duration(3000));
  ASSERT_TRUE(settleUntil([&] { return !oskel().busy; }));
  ASSERT_EQ(messagesPosted().size(), 1u);
  EXPECT_FALSE(messagesPosted()[0].contains("client_state"));
  EXPECT_EQ(messagesPosted()[0]["screen"], "home");
}

// The composer sends on Enter, as a desktop chat does; Shift+Enter takes a new line.
TEST_F(OskelWorkspaceTest, EnterSendsAndShiftEnterTakesANewLine) {
  mount();
  open();
  tester->enterText(Key("oskel-composer"), "first line");
  tester->sendKey("Enter", {}, /*shift=*/true);
  tester->pump();
  EXPECT_EQ(state()._composer.text(), "first line\n");
  EXPECT_TRUE(messagesPosted().empty());
  tester->sendKey("Enter");
  ASSERT_TRUE(settleUntil([&] { return messagesPosted().size() == 1 && !oskel().busy; }));
  EXPECT_EQ(messagesPosted()[0]["message"], "first line");
}

TEST_F(OskelWorkspaceTest, TheHelpPromptCarriesTheScrubbedReportOrGoesAlone) {
  mount();
  open();
  const std::string prompt = tr("oskel_prompt_help");
  // A failing check: the prompt alone.
  oskelSeams().connectionCheckReport.replace([]() -> Task<std::string> {
    throw std::runtime_error("probe refused");
    co_return "";
  });
  tap("oskel-prompt-help");
  ASSERT_TRUE(settleUntil([&] { return messagesPosted().size() == 1 && !oskel().busy; }));
  EXPECT_EQ(messagesPosted()[0]["message"], prompt);
  EXPECT_FALSE(state()._checkingConnection);

  // A report holding a bearer token: its exit and API lines gone, the token scrubbed.
  oskelSeams().connectionCheckReport.replace([] {
    return readyTask(std::string(
        "status: connected\nexit: 203.0.113.9 (DE)\napi: https://api.example\n"
        "Daemon: Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl"));
  });
  auto helping = state()._helpWithConnection();
  await(helping);
  ASSERT_EQ(messagesPosted().size(), 2u);
  const std::string sent = messagesPosted()[1]["message"];
  EXPECT_EQ(sent.rfind(prompt + "\n\n", 0), 0u) << sent;
  EXPECT_NE(sent.find("status: connected"), std::string::npos);
  EXPECT_EQ(sent.find("203.0.113.9"), std::string::npos);
  EXPECT_EQ(sent.find("api.example"), std::string::npos);
  EXPECT_EQ(sent.find("eyJhbGciOiJIUzI1NiJ9"), std::string::npos) << sent;
}

TEST_F(OskelWorkspaceTest, SignedOutAChipOnlyFillsTheComposerAndTheHelpChipRunsNoCheck) {
  signOut();
  int checks = 0;
  static int* counter = nullptr;
  counter = &checks;
  oskelSeams().connectionCheckReport.replace([] {
    ++*counter;
    return readyTask(std::string());
  });
  mount();
  open();
  tap("oskel-prompt-services");
  EXPECT_EQ(state()._composer.text(), tr("oskel_prompt_services"));
  tap("oskel-prompt-help");
  EXPECT_EQ(state()._composer.text(), tr("oskel_prompt_help"));
  pump();
  EXPECT_EQ(checks, 0);
  EXPECT_TRUE(messagesPosted().empty());
}

TEST_F(OskelWorkspaceTest, APendingMessageIsWhatTheRetryButtonSends) {
  mount();
  open();
  const std::string working = base;
  base = fakes::refusingBase();  // nothing listens: the message stays pending
  tester->enterText(Key("oskel-composer"), "first words");
  tap("oskel-send");
  // Its retries wait on the fake clock: while no request is out, time moves to the next timer.
  ASSERT_TRUE(until([&] {
    const std::optional<Duration> next = clock.nextTimerIn();
    tester->pump(transport->unanswered() == 0 && next ? *next : Duration(0));
    return !oskel().busy;
  }));
  ASSERT_TRUE(oskel().pendingRequest);
  tester->pumpAndSettle();
  EXPECT_EQ(tester->find(byLabel(tr("oskel_retry"))) != nullptr, true);
  EXPECT_FALSE(tester->isEnabled(Key("oskel-composer")));
  EXPECT_TRUE(shows("oskel-error"));
  EXPECT_EQ(state()._composer.text(), "first words") << "a failed send keeps the text";

  base = working;
  state()._composer.setText("something else");
  tap("oskel-send");
  ASSERT_TRUE(settleUntil([&] { return !oskel().busy && !oskel().pendingRequest; }));
  ASSERT_FALSE(messagesPosted().empty());
  EXPECT_EQ(messagesPosted().back()["message"], "first words");
}

}  // namespace
}  // namespace quelvo::testing

namespace quelvo::testing {
namespace {

TEST_F(OskelWorkspaceTest, DictatedTextJoinsTheComposerAndGoesOutSpoken) {
  mount();
  open();
  state()._composer.setText("  my plan  ");
  state()._onTranscript("  and my devices ");
  EXPECT_EQ(state()._composer.text(), "my plan and my devices");
  ASSERT_TRUE(settleUntil([&] { return messagesPosted().size() == 1 && !oskel().busy; }));
  EXPECT_EQ(messagesPosted()[0]["message"], "my plan and my devices");
  const auto sent = eventsNamed("oskel_message_sent");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["props"]["voice"], true);
  EXPECT_EQ(sent[0]["props"]["ok"], true);
}

TEST_F(OskelWorkspaceTest, TheTunnelChangeReadsTheStatusOnlyForAWaitingConnectCard) {
  static int reads = 0;
  reads = 0;
  oskelSeams().vpnStatus.replace([] {
    ++reads;
    return readyTask(TunnelStatus::connected);
  });
  mount();
  ValueNotifier<int64_t>& revision = MyVPN::state().connectionRevision;
  revision.setValue(revision.value() + 1);
  pump();
  EXPECT_EQ(reads, 0) << "no connect card: no status read";

  OskelAction connect;
  connect.id = "a-1";
  connect.kind = "app_vpn_connect";
  connect.status = "failed";
  OskelMessage reply;
  reply.id = "m-1";
  reply.role = "assistant";
  reply.actions = {connect};
  oskel().messages = {reply};
  revision.setValue(revision.value() + 1);
  ASSERT_TRUE(settleUntil([&] { return reads == 1; }));
}

}  // namespace
}  // namespace quelvo::testing
