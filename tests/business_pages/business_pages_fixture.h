/*
 * Gives the company page tests a clean process state and a fake backend that already answers the
 * four company reads. The constructor resets the singletons, then installs the event recorder and
 * the empty lists; the destructor takes the widgets down before it resets the state behind them. A
 * test replaces the lists with serveCompanies, signs in, and then opens its page.
 */
#pragma once
// The company screens on a navigator of their own: a fresh company state, preferences and pending
// invitation, the company lists served empty unless a test serves more, and the company events
// kept for the test.
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "features/business/business_errors.h"
#include "features/business/business_links.h"
#include "features/business/business_state.h"
#include "login/auth_pages_fixture.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"

namespace quelvo::testing {

// Wraps a list the way the company endpoints answer: an empty array becomes {"items": []}.
inline nlohmann::json listOf(nlohmann::json items) { return {{"items", std::move(items)}}; }

class BusinessPagesTest : public AuthPagesTest {
 protected:
  BusinessPagesTest() {
    StartupSeams::resetForTest();
    Prefs::resetForTest();
    BusinessLinks::resetForTest();
    BusinessState::resetForTest();
    // Installed after the reset of the company state, so that the reset cannot undo it.
    BusinessState::lifecycle = [] { return std::nullopt; };
    BusinessErrors::setRecorder([this](const std::string& name, const nlohmann::ordered_json& p) {
      events.push_back({name, p});
    });
    serveCompanies();
  }
  ~BusinessPagesTest() override {
    // The pages go first and pending work is run off, so nothing on screen still uses the state
    // when it is reset. The recorder holds this object and is cleared while the events vector is
    // still alive.
    tester.pumpWidget(SizedBox(0, 0));
    clock.runUntilIdle();
    BusinessState::resetForTest();
    BusinessErrors::setRecorder({});
    BusinessLinks::resetForTest();
    Prefs::resetForTest();
  }

  // Calling it again replaces the earlier answers, and an argument left out goes back to an empty
  // list.
  void serveCompanies(nlohmann::json organizations = nlohmann::json::array(),
                      nlohmann::json invitations = nlohmann::json::array(),
                      nlohmann::json grants = nlohmann::json::array()) {
    backend->on("GET", "/business/v1/organizations",
                fakes::FakeResponse::json(200, listOf(std::move(organizations))));
    backend->on("GET", "/business/v1/me/invitations",
                fakes::FakeResponse::json(200, listOf(std::move(invitations))));
    backend->on("GET", "/business/v1/me/vpn-grants",
                fakes::FakeResponse::json(200, listOf(std::move(grants))));
    backend->on("GET", "/business/v1/me/notifications",
                fakes::FakeResponse::json(200, listOf(nlohmann::json::array())));
  }
  // For "acc-1" the refresh token is "R-acc-1". Raising the revision makes pages opened under an
  // earlier sign-in see an account change.
  void signedInAs(const std::string& client) {
    signIn(token(client, "s-" + client, 3600, client + "@quelvovpn.test"), "R-" + client);
    MyAPI::_raiseAccountRevision();
  }
  size_t sent(std::string_view path) { return backend->requests(path).size(); }

  // Kept in the order recorded, so back() is the latest event.
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
};

}  // namespace quelvo::testing
