#pragma once
// The assistant's workspace around a root navigator on the headless tester: the fake backend's
// scripted assistant (one history per bearer token), telemetry read back from "/events", a fake
// platform (its recorder), fresh assistant seams and controller, and no page for any screen.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "fakes/assistant_routes.h"
#include "features/oskel/oskel_controller.h"
#include "features/oskel/oskel_models.h"
#include "features/oskel/oskel_seams.h"
#include "features/oskel/oskel_trigger.h"
#include "features/oskel/oskel_workspace.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/startup/startup_seams.h"
#include "support/answer_counting_transport.h"
#include "telemetry/telemetry_fixture.h"
#include "testing/widget_tester.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"

namespace quelvo::testing {

class OskelWorkspaceTest : public TelemetryTest {
 protected:
  void SetUp() override {
    TelemetryTest::SetUp();
    OskelSeams::resetForTest();
    resetOskelControllerForTest();
    // No screen opens a page until a test registers one.
    PageRegistry::resetForTest();
    for (std::string_view screen : kOskelScreens) pages().remove(oskelScreenRoute(screen));
    pages().remove(kOskelLoginRoute);
    data = std::make_shared<fakes::AssistantFakeData>();
    fakes::installAssistantRoutes(*backend, data, [](const fakes::FakeRequest& r) {
      return r.bearer().value_or(std::string());
    });
    HttpClient& client = MyAPI::_client();
    transport = std::make_shared<AnswerCountingTransport>(client.transport());
    client.setTransport(transport);
    oskelSeams().vpnStatus.replace([] { return readyTask(TunnelStatus::disconnected); });
    signIn("C-1");
    tester = std::make_unique<WidgetTester>(&clock);
  }
  void TearDown() override {
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    MyVPN::state().activeServiceId.reset();
    OskelSeams::resetForTest();
    resetOskelControllerForTest();
    PageRegistry::resetForTest();
    TelemetryTest::TearDown();
  }

  // The workspace around a root navigator whose first page carries the launcher.
  void mount(Size size = {400, 720}, bool snackBars = false) {
    tester->setSize(size);
    Widget workspace = MakeOskelWorkspace(Navigator(
        {.key = oskelNavigatorKey(),
         .routes =
             {{"/",
               [](BuildContext&, const RouteSettings&) {
                 return Column(
                     {Align({.alignment = Alignment::centerLeft(), .child = MakeOskelTrigger()}),
                      Expanded(Container({.key = Key("home-area"), .child = Text("home page")}))},
                     {.crossAxisAlignment = CrossAxisAlignment::stretch});
               }},
              {"/detail", [](BuildContext&, const RouteSettings&) { return Text("detail page"); }}},
         .observers = {&oskelRouteObserver()},
         .root = true}));
    tester->pumpWidget(snackBars ? SnackBarHost(std::move(workspace), true) : workspace);
  }
  _OskelWorkspaceState& state() {
    return tester->stateOf<_OskelWorkspaceState>(byType<OskelWorkspace>());
  }
  OskelController& oskel() { return oskelController(); }
  // Runs the loop and frames until pred holds. Fake time moves by step a frame only while no
  // request waits for its answer: on a loaded machine a slow answer would otherwise run the fake
  // limits (the HTTP phases, the 6 s for the checkout facts) out before it came.
  bool settleUntil(const std::function<bool()>& pred, Duration step = Duration(16)) {
    return until([&] {
      frame(step);
      return pred();
    });
  }
  // Frames until nothing is on its way (no request unanswered, nothing due now), for a check that
  // nothing more comes.
  void pump() {
    ASSERT_TRUE(quiet->wait(clock, [&] { frame(Duration(16)); })) << "the app did not come to rest";
  }
  void frame(Duration step) { tester->pump(transport->unanswered() > 0 ? Duration(0) : step); }
  bool shows(const std::string& key) { return tester->exists(Key(key)); }
  void tap(const std::string& key) {
    tester->tap(Key(key));
    tester->pump(Duration(16));
  }
  void open() {
    if (!oskel().isOpen) oskel().toggle();
    tester->pumpAndSettle();
  }
  std::vector<nlohmann::json> messagesPosted() {
    std::vector<nlohmann::json> out;
    for (const auto& r : backend->requests("POST", "/assistant/messages")) out.push_back(r.json());
    return out;
  }
  size_t historyReads() { return backend->requests("GET", "/assistant/history").size(); }
  std::vector<nlohmann::json> eventsNamed(const std::string& name) {
    clock.advance(std::chrono::seconds(3));
    await(TrialOfferAnalytics::flushNow(std::chrono::hours(1)));
    std::vector<nlohmann::json> out;
    for (const auto& e : receivedEvents())
      if (e.value("name", "") == name) out.push_back(e);
    return out;
  }

  fake::FakePlatform platform;
  std::shared_ptr<fakes::AssistantFakeData> data;
  std::shared_ptr<AnswerCountingTransport> transport;
  std::unique_ptr<WidgetTester> tester;
};

}  // namespace quelvo::testing
