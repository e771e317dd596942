// The calls on one service and the protocol catalogue against the fake backend (and, for the
// catalogue's wire version, the fake daemon).
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "account_calls_fixture.h"
#include "fakes/fake_daemon.h"
#include "localization/translations.h"
#include "services/my_api/service_api.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;
using nlohmann::json;
using testing::AccountCallsTest;

// Builds the 429 reply shared by the cooldown cases: extra is merged over the two fixed keys, and
// retryAfter becomes a header only when given.
FakeResponse cooldown(json extra, std::optional<std::string> retryAfter = std::nullopt) {
  json body = {{"status", "error"}, {"error_code", "entry_city_cooldown"}};
  // A case written with {} passes a null json, and update() throws on anything but an object, so
  // the merge is skipped for it.
  if (extra.is_object()) body.update(extra);
  auto r = FakeResponse::json(429, body);
  if (retryAfter) r.header("Retry-After", *retryAfter);
  return r;
}

class ServiceCalls : public AccountCallsTest {
 protected:
  // Takes the scope at the moment of the call, so each request that needs one starts under the
  // account revision then in force.
  AccountRequestScope scope() { return MyAPI::captureAccountRequestScope(); }
  // Drives the task to its end and returns the result by value. A chained run(...).message()
  // therefore reads from a temporary that lives until the end of that statement.
  template <class T>
  T run(Task<T> task) {
    return await(task);
  }
};

// The wait is looked for in three places, and the first usable one wins: 90 in the body beats 120
// in the header, " 120 " is trimmed to 120, and "Try again in 45 seconds." gives 45. The number
// 12.7 is cut to 12, but the text "12.7" is refused and the header's 120 is used. Zero and
// overflowing values count as no wait, and neither the 77 in "77x" nor the later "5 second" is
// picked up in their place.
TEST_F(ServiceCalls, AnEntryCityCooldownTakesTheBodyThenTheHeaderThenTheMessage) {
  struct Case {
    const char* name;
    FakeResponse reply;
    // Empty means that the result must carry no wait at all, which is different from a wait of 0.
    std::optional<int64_t> seconds;
  } cases[] = {
      {"body", cooldown({{"retry_after_seconds", 90}}, "120"), 90},
      {"header", cooldown({}, " 120 "), 120},
      {"message", cooldown({{"message", "Try again in 45 seconds."}}), 45},
      {"none", cooldown({{"message", "Not now."}}), std::nullopt},
      {"a fraction", cooldown({{"retry_after_seconds", 12.7}}, "120"), 12},
      {"a fraction as text", cooldown({{"retry_after_seconds", "12.7"}}, "120"), 120},
      {"a whole text", cooldown({{"retry_after_seconds", "30"}}), 30},
      {"zero", cooldown({{"retry_after_seconds", 0}, {"message", "wait 0 seconds"}}, "0"),
       std::nullopt},
      {"an overflowing header", cooldown({}, "99999999999999999999999"), std::nullopt},
      {"digits inside the message",
       cooldown({{"message", "code 77x, retry in 99999999999999999999999 seconds or 5 second"}}),
       std::nullopt},
  };
  for (auto& c : cases) {
    // Registering the same route again replaces the earlier reply, so each pass sees only its own
    // case.
    backend->on("POST", "/services/{id}/entry-city", c.reply);
    const auto result = run(ServiceApi::changeServiceEntryCity("1485", "riga"));
    EXPECT_EQ(result.code(), "entry_city_cooldown") << c.name;
    // Gives a null pointer when the result has no details of this type; the next line turns that
    // into an empty optional so both outcomes compare in one expectation.
    const int64_t* seconds = result.detailsAs<int64_t>();
    EXPECT_EQ(seconds ? std::optional<int64_t>(*seconds) : std::nullopt, c.seconds) << c.name;
  }
  // Another code carries no wait.
  backend->on("POST", "/services/{id}/entry-city",
              FakeResponse::json(409, {{"error_code", "entry_city_unavailable"},
                                       {"retry_after_seconds", 90},
                                       {"message", "Riga is full"}}));
  // The body still holds retry_after_seconds 90, yet the details stay empty: the wait is read for
  // entry_city_cooldown only, and the backend's message is passed through.
  const auto full = run(ServiceApi::changeServiceEntryCity("1485", "riga"));
  EXPECT_EQ(full.code(), "entry_city_unavailable");
  EXPECT_EQ(full.message(), UserText::of("Riga is full"));
  EXPECT_FALSE(full.details().has_value());
}

TEST_F(ServiceCalls, EntryCitiesCheckTheirArgumentsBeforeAnyRequest) {
  backend->on("POST", "/services/{id}/entry-city",
              FakeResponse::success({{"current_city", "riga"}, {"paired", true}}));
  // The city is trimmed and lowercased before sending, so " Riga " leaves as "riga".
  const auto changed = run(ServiceApi::changeServiceEntryCity("1485", " Riga "));
  ASSERT_TRUE(changed.isSuccess());
  EXPECT_EQ(changed.value()->currentCity, "riga");
  const auto sent = backend->requests("/services/1485/entry-city");
  ASSERT_EQ(sent.size(), 1u);
  // Compared as parsed JSON, so spacing in the body does not matter. The extra parentheses keep
  // the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(json::parse(sent[0].body), (json{{"city", "riga"}}));
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");

  // Text made only of spaces counts as missing for both arguments here, and each one has its own
  // message.
  EXPECT_EQ(run(ServiceApi::changeServiceEntryCity("1485", "   ")).message(),
            UserText::of("city is required"));
  EXPECT_EQ(run(ServiceApi::changeServiceEntryCity(" ", "riga")).message(),
            UserText::of("service_id is required"));
  EXPECT_EQ(run(ServiceApi::getServiceEntryCities(" ")).message(),
            UserText::of("service_id is required"));
  // Still the single request from the first call, which proves that the three blank calls stopped
  // before the network.
  EXPECT_EQ(backend->requests().size(), 1u);

  // A success without a data object reads as an empty one; the id is one encoded segment.
  backend->on("GET", "/services/{id}/entry-cities",
              FakeResponse::json(200, {{"status", "success"}}));
  // The slash has to be percent-encoded; sent raw it would make two path segments and the {id}
  // route would not match. The fake hands the decoded id back.
  const auto cities = run(ServiceApi::getServiceEntryCities("a/b"));
  ASSERT_TRUE(cities.isSuccess());
  EXPECT_EQ(cities.value()->selectedMode, "auto");
  EXPECT_EQ(backend->requests().back().pathParam("id"), "a/b");
}

// These three calls refuse only an empty id. A single space goes through untrimmed, unlike in the
// entry city calls, so sharing one check between the two groups would change what is sent.
TEST_F(ServiceCalls, ABlankIdIsSentAsGivenByTheOtherCalls) {
  backend->on("GET", "/services/{id}/ip-family",
              FakeResponse::success({{"ipv4_enabled", true}, {"ipv6_enabled", true}}));
  backend->on("GET", "/services/{id}/renewal-info", FakeResponse::success({{"price", "4.99"}}));
  backend->on("POST", "/services/{id}/redeploy", FakeResponse::success(json(nullptr)));
  const auto family = run(ServiceApi::getIpFamily(" "));
  ASSERT_TRUE(family.isSuccess());
  EXPECT_TRUE(family.value()->ipv6Enabled);
  const auto info = run(ServiceApi::getServiceRenewalInfo(" ", scope(), {}));
  ASSERT_TRUE(info.isSuccess());
  EXPECT_EQ(info.value()->price, "4.99");
  // The reply's data is null and the call still succeeds, so a redeploy needs no payload in the
  // answer.
  EXPECT_TRUE(run(ServiceApi::redeployService(scope(), {}, " ")).isSuccess());
  const auto sent = backend->requests();
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& r : sent) EXPECT_EQ(r.pathParam("id"), " ") << r.path;
  // The redeploy POST declares JSON although it has no body.
  EXPECT_EQ(sent[2].header("Content-Type"), "application/json");
  EXPECT_TRUE(sent[2].body.empty());

  EXPECT_EQ(run(ServiceApi::redeployService(scope(), {}, "")).message(),
            UserText::of("service_id is required"));
  EXPECT_EQ(run(ServiceApi::getServiceRenewalInfo("", scope(), {})).message(),
            UserText::of("service_id is required"));
  EXPECT_EQ(run(ServiceApi::getIpFamily("")).message(), UserText::of("service_id is required"));
  // The count has not moved from 3, so the empty ids were refused locally.
  EXPECT_EQ(backend->requests().size(), 3u);
}

// Each failure has its own source of text: a known error code gives a translation, a bare status
// gives the general text for that status, and otherwise the backend's message is shown.
TEST_F(ServiceCalls, RefusalsAnswerTheirOwnTexts) {
  backend->on("POST", "/services/{id}/redeploy",
              FakeResponse::refusal(409, "Restarting", "vpn_restart_in_progress"));
  // The known code wins over the message "Restarting" that came with it.
  EXPECT_EQ(run(ServiceApi::redeployService(scope(), {}, "1485")).message(),
            UserText::translated("restart_vpn_running_other_action"));
  backend->on("POST", "/services/{id}/redeploy", FakeResponse::json(500, {{"status", "error"}}));
  EXPECT_EQ(run(ServiceApi::redeployService(scope(), {}, "1485")).message(),
            MyAPI::_getErrorMessage(500));
  backend->on("POST", "/services/{id}/redeploy",
              FakeResponse::json(200, {{"status", "queued"}, {"message", "Later"}}));
  // HTTP 200 is not enough: with status "queued" the call fails and answers the message in the
  // body.
  EXPECT_EQ(run(ServiceApi::redeployService(scope(), {}, "1485")).message(), UserText::of("Later"));

  backend->on("GET", "/services/{id}/renewal-info",
              FakeResponse::success({{"renewal_choices", json::array()}}));
  // renewal_choices must be an object, so the array makes the record unreadable; the error text
  // has to name the field at fault.
  const auto unreadable = run(ServiceApi::getServiceRenewalInfo("1485", scope(), {}));
  ASSERT_FALSE(unreadable.isSuccess());
  EXPECT_NE(unreadable.message()->literal.find("renewal_choices"), std::string::npos);
  backend->on("GET", "/services/{id}/renewal-info", FakeResponse::success(json::array()));
  // Here data itself is an array, so there is no record to read and the general text is given
  // instead of one naming a field.
  EXPECT_EQ(run(ServiceApi::getServiceRenewalInfo("1485", scope(), {})).message(),
            UserText::translated("unexpected_error"));
  backend->on("GET", "/services/{id}/renewal-info", FakeResponse::refusal(404, "No such VPN"));
  EXPECT_EQ(run(ServiceApi::getServiceRenewalInfo("1485", scope(), {})).message(),
            UserText::of("No such VPN"));

  backend->on("GET", "/services/{id}/ip-family", FakeResponse::closeEarly());
  const auto offline = run(ServiceApi::getIpFamily("1485"));
  ASSERT_FALSE(offline.isSuccess());
  // A dropped connection never produced an answer, so there is no error code to report.
  EXPECT_FALSE(offline.code());
  backend->on("GET", "/services/{id}/ip-family", FakeResponse::success({{"ipv6_enabled", "yes"}}));
  // The string "yes" is not taken for a boolean; the whole call fails instead of guessing a value.
  EXPECT_FALSE(run(ServiceApi::getIpFamily("1485")).isSuccess()) << "a strict record";

  // The 401 leads to a token refresh, which is made to fail here. The user then sees the refresh's
  // message and not the "expired" of the original answer.
  refreshWorks = false;
  backend->on("GET", "/services/{id}/entry-cities", FakeResponse::refusal(401, "expired"));
  EXPECT_EQ(run(ServiceApi::getServiceEntryCities("1485")).message(),
            UserText::of("refresh refused"));
}

// Codes map to translation keys, and two of them, not_pending and payment_in_progress, share one
// key. A code outside the table lets the backend's own message through.
TEST_F(ServiceCalls, CancellationMapsItsErrorCodesAndAnswersTheBackendsMessage) {
  struct Case {
    const char* code;
    const char* key;
  } cases[] = {
      {"store_founder", "recurring_store_founder_cancel"},
      {"not_subscription_service", "recurring_not_subscription_service"},
      {"service_restoring", "suspended_delete_unavailable"},
      {"not_suspended", "suspended_delete_not_suspended"},
      {"not_pending", "pending_order_delete_processing"},
      {"payment_in_progress", "pending_order_delete_processing"},
      {"gateway_stop_failed", "pending_order_delete_gateway_failed"},
  };
  for (const auto& c : cases) {
    backend->on("POST", "/services/7/delete-pending", FakeResponse::refusal(409, "no", c.code));
    // pendingOrder selects the delete-pending path; without it the same call posts to cancel, as
    // below.
    EXPECT_EQ(run(ServiceApi::cancelSubscriptionService(7, {.pendingOrder = true})).message(),
              UserText::translated(c.key))
        << c.code;
  }
  backend->on("POST", "/services/7/cancel", FakeResponse::refusal(409, "Not yet", "other"));
  EXPECT_EQ(run(ServiceApi::cancelSubscriptionService(7)).message(), UserText::of("Not yet"));
  EXPECT_TRUE(backend->requests("/services/7/cancel").back().body.empty())
      << "no reason, no comment, no body";

  backend->on("POST", "/services/7/cancel", FakeResponse::json(200, {{"status", "success"}}));
  // A success without a message is still a success and gives an empty string, so callers need no
  // null check on the value.
  const auto silent =
      run(ServiceApi::cancelSubscriptionService(7, {.comment = "too slow", .reason = "speed"}));
  ASSERT_TRUE(silent.isSuccess());
  EXPECT_EQ(*silent.value(), "");
  // Compared as raw text, which fixes the key order: reason goes before comment, although the
  // arguments are given the other way round.
  EXPECT_EQ(backend->requests("/services/7/cancel").back().body,
            R"({"reason":"speed","comment":"too slow"})");
  backend->on("POST", "/services/7/cancel",
              FakeResponse::json(200, {{"message", "Cancelled at the period's end"}}));
  // A 200 that carries a message but no status is accepted as a success.
  EXPECT_EQ(*run(ServiceApi::cancelSubscriptionService(7)).value(),
            "Cancelled at the period's end");
  // Any 2xx is not enough: 202 with "queued" is answered as an unexpected response.
  backend->on("POST", "/services/7/cancel", FakeResponse::json(202, {{"status", "queued"}}));
  EXPECT_EQ(run(ServiceApi::cancelSubscriptionService(7)).message(),
            UserText::of("Unexpected response"));
}

TEST_F(ServiceCalls, AnAccountSwitchDuringACallSupersedesIt) {
  // The delay holds the answer back long enough for the account to change while the request is in
  // flight.
  backend->on("GET", "/services/{id}/ip-family", FakeResponse::success({}).after(300ms));
  auto family = ServiceApi::getIpFamily("1485");
  // Waits until the backend has the request. Raising the revision earlier would test a switch
  // before sending instead of one during the call.
  ASSERT_TRUE(arrived("/services/1485/ip-family"));
  MyAPI::_raiseAccountRevision();
  const auto b = await(family);
  EXPECT_EQ(b.code(), "account_superseded");
  EXPECT_EQ(b.message(), UserText::of("account_superseded"));

  backend->on("POST", "/services/7/cancel", FakeResponse::json(200, {}).after(300ms));
  auto cancel = ServiceApi::cancelSubscriptionService(7);
  ASSERT_TRUE(arrived("/services/7/cancel"));
  MyAPI::_raiseAccountRevision();
  const auto a = await(cancel);
  EXPECT_EQ(a.code(), "account_superseded");
  // The code is the same as above, but cancelling shows a translated text where the IP family call
  // shows the bare code.
  EXPECT_EQ(a.message(), UserText::translated("promo_account_changed"));
}

// Adds a fake daemon to the account fixture. The daemon client finds its socket through an
// environment variable and keeps process-wide state, so both have to be put back after each test.
class ProtocolCatalogCalls : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    daemon = fakes::FakeDaemon::started();
    // Copied into a string at once, because the pointer from getenv may become invalid when setenv
    // changes the variable.
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket = saved;
    setenv(kDaemonSocketEnv, daemon->socketPath().c_str(), 1);
    // Done after the variable points to the fake, so nothing learned from an earlier daemon is
    // carried into this test.
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
  }
  // Undoes SetUp in reverse: client state first, then the daemon, the variable and finally the
  // base fixture.
  void TearDown() override {
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    daemon.reset();
    if (savedSocket) {
      setenv(kDaemonSocketEnv, savedSocket->c_str(), 1);
    } else {
      // The variable was not set before the test, so it is removed; setting it to an empty text
      // would leave a different environment.
      unsetenv(kDaemonSocketEnv);
    }
    AccountCallsTest::TearDown();
  }
  // Changing the fake's list is not enough: the client works from what it last fetched, so the
  // refresh has to finish before the catalogue is requested.
  void offerPremium(bool offered) {
    daemon->setProtocols({{"wireguard", "WireGuard"}, {"quelvo-kestrix", "KESTRIX", offered}});
    await(LinuxDaemonVPNProtocol::refreshDaemonProtocols());
  }
  std::unique_ptr<fakes::FakeDaemon> daemon;
  // Empty when the variable was not set at all, which TearDown tells apart from a variable set to
  // an empty text.
  std::optional<std::string> savedSocket;
};

// The same call is made twice with only the daemon's offer changed, so the header's absence in the
// first request and its "1" in the second can come from nothing else.
TEST_F(ProtocolCatalogCalls, TheWireVersionGoesOnlyWhenTheDaemonOffersThePremiumProtocol) {
  backend->on("GET", "/protocols",
              FakeResponse::success({{"default_protocol_id", "vless"},
                                     {"protocols", json::array({{{"id", "vless"}}})}}));
  offerPremium(false);
  const auto plain = await(ServiceApi::getProtocolCatalog());
  ASSERT_TRUE(plain.isSuccess());
  EXPECT_EQ(plain.value()->defaultProtocolId, "vless");
  offerPremium(true);
  EXPECT_TRUE(await(ServiceApi::getProtocolCatalog()).isSuccess());
  const auto sent = backend->requests("/protocols");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].header("X-Quelvo-Kestrix-Wire-Version"));
  EXPECT_EQ(sent[1].header("X-Quelvo-Kestrix-Wire-Version"), "1");
  EXPECT_FALSE(sent[1].header("Authorization")) << "the catalogue belongs to no account";
}

// A 404 is treated as a backend without a catalogue and answered with a usable built-in one; a 500
// or a 200 with another status remains a failure.
TEST_F(ProtocolCatalogCalls, A404AnswersTheBuiltInWireGuardCatalogue) {
  backend->on("GET", "/protocols", FakeResponse::refusal(404, "Not found"));
  const auto builtIn = await(ServiceApi::getProtocolCatalog());
  ASSERT_TRUE(builtIn.isSuccess());
  EXPECT_EQ(builtIn.value()->defaultProtocolId, "wireguard");
  // Stops the test here if the list is not exactly one long, since the next line indexes into it.
  ASSERT_EQ(builtIn.value()->protocols.size(), 1u);
  const auto& wg = builtIn.value()->protocols[0];
  EXPECT_EQ(wg.displayName, "WireGuard");
  EXPECT_EQ(wg.artifactProtocol, "wireguard");
  EXPECT_TRUE(wg.available && wg.orderable && wg.nativeConnect);
  EXPECT_EQ(wg.securityStatus, "supported");
  EXPECT_TRUE(wg.aliases.empty() && wg.artifactKinds.empty() && !wg.ipv6Unsupported);
  // The fallback is an expected path, so it must not be reported as an application error.
  EXPECT_TRUE(appErrors.empty());

  backend->on("GET", "/protocols", FakeResponse::refusal(500, "boom"));
  EXPECT_EQ(await(ServiceApi::getProtocolCatalog()).message(), MyAPI::_getErrorMessage(500));
  backend->on("GET", "/protocols", FakeResponse::json(200, {{"status", "maintenance"}}));
  EXPECT_EQ(await(ServiceApi::getProtocolCatalog()).message(),
            UserText::translated("unexpected_error"));
}

}  // namespace
}  // namespace quelvo
