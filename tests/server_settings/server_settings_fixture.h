#pragma once
// The server settings page on the settings test's navigator (fake backend on loopback, fake
// clock, telemetry pipeline), with services of every kind and the reconnect seam counted.
#include <string>

#include "pages/settings/server_restart_wait.h"
#include "pages/settings/server_settings_page.h"
#include "pages/settings/server_settings_seams.h"
#include "settings/settings_fixture.h"

namespace quelvo::testing {

// A personal service of the user in Norway (Oslo) unless fill changes it.
template <class Fill>
ActiveServicePtr serverService(std::string id, Fill fill) {
  ActiveServiceFields f;
  f.id = std::move(id);
  f.location = "no-osl";
  f.flag = " NO ";
  f.countryNames = {{"en", "Norway"}};
  f.cityNames = {{"en", "Oslo"}};
  f.ipv4 = "10.1.2.3";
  f.ipv6 = "2001:db8::3";
  f.dateRenews = "2031-05-01T00:00:00Z";
  fill(f);
  return std::make_shared<const ActiveService>(ActiveService(std::move(f)));
}
inline ActiveServicePtr serverService(std::string id) {
  return serverService(std::move(id), [](ActiveServiceFields&) {});
}

inline int reconnects = 0;
inline std::string reconnectedId;
inline Task<bool> countReconnect(std::string id) {
  ++reconnects;
  reconnectedId = id;
  co_return true;
}

inline Task<std::optional<RestartStatus>> silentStatus(std::string) { co_return std::nullopt; }

// The page's restart calls to the backend, asked and answered, so that a test waits until none
// is under way instead of for a while.
inline int restartCallsAsked = 0;
inline int restartCallsAnswered = 0;
template <class T>
Task<T> countedRestartCall(Task<T> call) {
  ++restartCallsAsked;
  try {
    T answer = co_await call;
    ++restartCallsAnswered;
    co_return answer;
  } catch (...) {
    ++restartCallsAnswered;
    throw;
  }
}
inline Task<RestartStartResult> countedRestartStart(std::string id) {
  return countedRestartCall(serverSettingsSeams().restartService.fallback()(std::move(id)));
}
inline Task<std::optional<RestartStatus>> countedRestartStatus(std::string id) {
  return countedRestartCall(serverSettingsSeams().getRestartStatus.fallback()(std::move(id)));
}

class ServerSettingsTest : public SettingsTest {
 protected:
  ServerSettingsTest() {
    ServerSettingsSeams::resetForTest();
    reconnects = 0;
    reconnectedId.clear();
    restartCallsAsked = 0;
    restartCallsAnswered = 0;
    serverSettingsSeams().reconnectIfActive.replace(countReconnect);
    serverSettingsSeams().restartService.replace(countedRestartStart);
    serverSettingsSeams().getRestartStatus.replace(countedRestartStatus);
    signInAs("C-1001");
  }
  ~ServerSettingsTest() override {
    tester.pumpWidget(SizedBox(0, 0));
    // Every wait ends here (silent from now on), so none outlives its test.
    serverSettingsSeams().getRestartStatus.replace(silentStatus);
    until([&] {
      clock.advance(kRestartPollInterval);
      return restartWaits().empty();
    });
    EXPECT_TRUE(restartWaits().empty());
    ServerSettingsSeams::resetForTest();
  }
  void openPage(ActiveServicePtr service) {
    pageResult = MyNavigator::pushToRightRaw(*home, kServerSettingsPageRoute,
                                             MakeServerSettingsPage(std::move(service)));
    settle();
    ASSERT_TRUE(settleLoads());
  }
  // Real I/O until the page's reads on opening are answered: every restart call (its check) and
  // its IP family, whose spinner shows until the first answer. Fake time moved on while they are
  // under way would time them out and start the section's retries.
  bool settleLoads() {
    const bool settled = until([&] {
      return restartCallsAnswered == restartCallsAsked && !tester.exists(Key("ip-family-loading"));
    });
    tester.pump();
    return settled;
  }
  std::string textOf(const char* key) { return tester.textOf(Key(key)); }
  bool buttonEnabled(const char* key);
  Task<std::any> pageResult;
};

}  // namespace quelvo::testing

#include "widgets/buttons/text_by_icon_button.h"

namespace quelvo::testing {

inline bool ServerSettingsTest::buttonEnabled(const char* key) {
  Element* e = tester.find(Key(key));
  EXPECT_NE(e, nullptr) << key;
  auto* w = e ? dynamic_cast<const TextByIconButtonWidget*>(e->widget().get()) : nullptr;
  EXPECT_NE(w, nullptr) << key;
  return w && w->o.onPressed;
}

}  // namespace quelvo::testing
