// Connect links: which texts are taken, the pending payload in the keyring and its notifier, the
// claim, and the import page from the pasted link or a pending one to the claimed server.
#include <glib.h>

#include <algorithm>

#include "login/auth_pages_fixture.h"
#include "pages/external_server_import_page.h"
#include "services/external_server_links.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/external_server_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;

// A payload that is taken as it stands: six members, a 43-character token and a 64-character
// lower-case hash. The refusal rows start from it and break one thing, so changing a default here
// can make them fail for the wrong reason.
json payloadObject(const std::string& host = "203.0.113.7") {
  return {{"version", 1}, {"provider", "justhost"},        {"port", 9444},
          {"host", host}, {"token", std::string(43, 'T')}, {"sha256", std::string(64, 'a')}};
}

// Base64url without padding. GLib writes the standard alphabet, so + becomes -, / becomes _, and
// the text is cut at the first =. When there is no =, find returns end() and erase removes
// nothing. The GLib buffer is copied before it is freed.
std::string encode(const std::string& text) {
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string out = b;
  g_free(b);
  std::replace(out.begin(), out.end(), '+', '-');
  std::replace(out.begin(), out.end(), '/', '_');
  out.erase(std::find(out.begin(), out.end(), '='), out.end());
  return out;
}

// The first configured site host; front() needs the list to hold at least one.
std::string siteHost() { return EndpointConfig::current().siteHosts().front(); }
std::string appLink(const std::string& payload) { return "quelvoconnect://connect#" + payload; }
std::string webLink(const std::string& payload) {
  return "https://" + siteHost() + "/connect#" + payload;
}

TEST(ExternalServerLinkTest, WhichTextsAreConnectLinks) {
  const std::string good = encode(payloadObject().dump());
  // Replaces a single member of the accepted payload, so a refused row can be put down to that
  // member alone.
  auto with = [](const char* key, json value) {
    json p = payloadObject();
    p[key] = std::move(value);
    return encode(p.dump());
  };
  json seven = payloadObject();
  seven["extra"] = true;
  // Builds a payload that names host twice but still has six written members, so counting members
  // alone would not catch it. The insert has to come first: dump() sorts the keys, which puts
  // version last with no comma after it. Only the added host supplies the comma that the erase
  // looks for; otherwise find gives npos and erase throws.
  std::string duplicated = payloadObject().dump();
  duplicated.insert(duplicated.size() - 1, R"(,"host":"198.51.100.1")");
  duplicated.erase(duplicated.find(R"("version":1,)"), std::string(R"("version":1,)").size());

  // The 2 leaves room for one blank before the link and one after the filler, which makes exactly
  // 1800 characters. The "1801" row adds one more blank to the same link and is refused, so the
  // limit counts the text before blanks are trimmed.
  std::string padded(1800 - webLink(good).size() - 2, ' ');
  padded = " " + webLink(good) + padded + " ";
  ASSERT_EQ(padded.size(), 1800u);

  struct Row {
    std::string name;
    std::string text;
    bool taken;
  } rows[] = {
      {"app form", appLink(good), true},
      {"other app scheme", "quelvovpn://connect#" + good, true},
      {"web form", webLink(good), true},
      {"www host", "https://www." + siteHost() + "/connect#" + good, true},
      {"port 443 written out", "https://" + siteHost() + ":443/connect#" + good, true},
      {"1800 with blanks", padded, true},
      {"1801", padded + " ", false},
      {"trailing slash", "https://" + siteHost() + "/connect/#" + good, false},
      {"app path", "quelvoconnect://connect/#" + good, false},
      {"app host", "quelvoconnect://link#" + good, false},
      {"foreign host", "https://example.com/connect#" + good, false},
      {"plain http", "http://" + siteHost() + "/connect#" + good, false},
      {"bare query", "quelvoconnect://connect?#" + good, false},
      {"user info", "https://me@" + siteHost() + "/connect#" + good, false},
      {"port 8443", "https://" + siteHost() + ":8443/connect#" + good, false},
      {"padding", appLink(good + "="), false},
      {"1025 characters", appLink(std::string(1025, 'A')), false},
      {"seventh member", appLink(encode(seven.dump())), false},
      {"duplicated member", appLink(encode(duplicated)), false},
      {"version 2", appLink(with("version", 2)), false},
      {"provider in capitals", appLink(with("provider", "JUSTHOST")), false},
      {"port 9443", appLink(with("port", 9443)), false},
      {"upper-case hex", appLink(with("sha256", std::string(64, 'A'))), false},
      {"42-character token", appLink(with("token", std::string(42, 'T'))), false},
      {"host as a number", appLink(with("host", 2130706433)), false},
      {"host 999.1.1.1", appLink(with("host", "999.1.1.1")), true},
      {"no fragment", "quelvoconnect://connect", false},
      {"not UTF-8", appLink(encode("{\"host\":\"\xff\"}")), false},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row name tells
  // which text it was.
  for (const auto& row : rows) {
    const auto payload = ExternalServerLinks::payloadFromText(row.text);
    EXPECT_EQ(payload.has_value(), row.taken) << row.name;
  }
  // The result is still the encoded text, not the decoded JSON; host() does its own decoding. The
  // keyring, the claim and the import page all pass this same encoded form around.
  EXPECT_EQ(ExternalServerLinks::payloadFromText(webLink(good)), good) << "the fragment as written";
  EXPECT_EQ(ExternalServerLinks::host(good), "203.0.113.7");
  EXPECT_FALSE(ExternalServerLinks::payloadFromText(std::nullopt));
}

// Fixture for the pending link, the claim and the page. The notifier is static state that outlives
// a test, so it is emptied both before and after each one; a leftover payload would otherwise show
// up as pending in the next test.
class ExternalServerTest : public AuthPagesTest {
 protected:
  // The reset comes before the listener is added, so it is not counted and notified starts at 0.
  ExternalServerTest() {
    ExternalServerLinks::notifier().setValue(std::nullopt);
    sub_ = ExternalServerLinks::notifier().addListener([this] { ++notified; });
  }
  // Members are destroyed after this body, so the listener may still run here and increment a live
  // counter.
  ~ExternalServerTest() override { ExternalServerLinks::notifier().setValue(std::nullopt); }

  void signedIn() { signIn(token("acc-1", "s1"), "refresh-1"); }
  // Calling it again within a test swaps the answer for the claims that follow.
  void claimAnswers(FakeResponse reply) {
    backend->on("POST", "/external-servers/claim", std::move(reply));
  }
  // The smallest service the claim accepts as an answer. Its address equals the default payload
  // host.
  json service() {
    return {{"id", "ext-1"}, {"ipv4", "203.0.113.7"}, {"protocols", json::array()}};
  }

  const std::string payload = encode(payloadObject().dump());
  int notified = 0;

 private:
  // Declared last and so destroyed first, before the counter its listener increments.
  Subscription sub_;
};

TEST_F(ExternalServerTest, ConsiderKeepsThePayloadUntilCleared) {
  // A text that is no connect link resolves to false and leaves the keyring untouched.
  EXPECT_FALSE(await(ExternalServerLinks::consider("https://example.com/")));
  EXPECT_TRUE(platform.keyring->entries.empty());

  EXPECT_TRUE(await(ExternalServerLinks::consider(" " + appLink(payload) + " ")));
  // Only the fragment is stored, without blanks, scheme or host.
  EXPECT_EQ(platform.keyring->entries.at(kExternalServerPendingKey), payload);
  EXPECT_EQ(ExternalServerLinks::notifier().value(), payload);
  EXPECT_EQ(notified, 1);
  // Considering the same link twice writes to the keyring again, but the notifier already holds an
  // equal value and its listeners are not called, so notified stays at 1.
  const int writes = platform.keyring->calls;
  EXPECT_TRUE(await(ExternalServerLinks::consider(appLink(payload))));
  EXPECT_GT(platform.keyring->calls, writes) << "stored again";
  EXPECT_EQ(notified, 1) << "but not announced again";
  EXPECT_EQ(await(ExternalServerLinks::pending()), payload);

  await(ExternalServerLinks::clear());
  EXPECT_FALSE(ExternalServerLinks::notifier().value());
  EXPECT_TRUE(platform.keyring->entries.empty());

  // A refused write publishes nothing.
  platform.keyring->failNext = 1;
  // The loop is run by hand until the future is done, so the exception comes out of get() inside
  // EXPECT_THROW. The value must stay empty because listeners would otherwise be told of a payload
  // that was never stored.
  auto refused = ExternalServerLinks::consider(appLink(payload));
  EXPECT_TRUE(runMainLoopUntil([&] { return refused.done(); }));
  EXPECT_THROW(refused.get(), std::exception);
  EXPECT_FALSE(ExternalServerLinks::notifier().value());
}

TEST_F(ExternalServerTest, TheClaimNeedsAFreshTokenOfTheSameAccount) {
  // Signed out the scope is never current: nothing is sent.
  EXPECT_FALSE(await(ExternalServerApi::claimExternalServer(payload)).isSuccess());
  EXPECT_TRUE(backend->requests("/external-servers/claim").empty());
  signedIn();
  // A successful status is not enough: a list where one service object is expected ends in the
  // same message as the 500 below.
  claimAnswers(FakeResponse::success(json::array({service()})));
  EXPECT_EQ(await(ExternalServerApi::claimExternalServer(payload)).message()->key,
            "external_server_unavailable");
  claimAnswers(FakeResponse::refusal(500, "down"));
  EXPECT_EQ(await(ExternalServerApi::claimExternalServer(payload)).message()->key,
            "external_server_unavailable");
  claimAnswers(FakeResponse::success(service()));
  const auto claimed = await(ExternalServerApi::claimExternalServer(payload));
  ASSERT_TRUE(claimed.isSuccess());
  const auto sent = backend->requests("/external-servers/claim");
  // Three requests for four calls: the signed-out one was never sent, and the 500 was not tried
  // again.
  ASSERT_EQ(sent.size(), 3u);
  // The encoded payload travels as it is, as the only member of the body.
  EXPECT_EQ(bodyOf(sent.back()), (json{{"bootstrap", payload}}));
  EXPECT_EQ(sent.back().bearer(), MyAPI::_accessToken());
}

TEST_F(ExternalServerTest, AClaimRefreshesATokenAboutToLapseFirst) {
  claimAnswers(FakeResponse::success(service()));
  // The renewed token carries the same account and session arguments as the old one, because a
  // claim is bound to the account it started with.
  const std::string renewed = token("acc-1", "s1", 3600);
  backend->on("POST", "/refresh-token",
              FakeResponse::success({{"access_token", renewed}, {"refresh_token", "refresh-2"}}));
  signIn(token("acc-1", "s1", 120), "refresh-1");
  ASSERT_TRUE(await(ExternalServerApi::claimExternalServer(payload)).isSuccess());
  EXPECT_TRUE(backend->requests("/refresh-token").empty()) << "two minutes left is fresh enough";

  // With 30 seconds left the token counts as lapsing, with 120 it does not, so the threshold lies
  // between the two. The claim carrying the renewed token proves that the refresh came first.
  signIn(token("acc-1", "s1", 30), "refresh-1");
  ASSERT_TRUE(await(ExternalServerApi::claimExternalServer(payload)).isSuccess());
  EXPECT_EQ(backend->requests("/refresh-token").size(), 1u);
  EXPECT_EQ(backend->requests("/external-servers/claim").back().bearer(), renewed);
}

TEST_F(ExternalServerTest, TypedLinksReplaceTheServerShown) {
  signedIn();
  // Opened with a payload the page shows the server at once and no link field; the field appears
  // only after the change button is tapped.
  open(kExternalServerImportRoute, MakeExternalServerImportPage(payload));
  EXPECT_EQ(tester.textOf(byKey(Key("external-server-host"))), "203.0.113.7");
  EXPECT_FALSE(tester.exists(byKey(Key("external-server-link"))));
  tester.tap(byKey(Key("external-server-change-link")));
  tester.pump();
  tester.enterText(byKey(Key("external-server-link")),
                   appLink(encode(payloadObject("198.51.100.9").dump())));
  tester.pump();
  EXPECT_EQ(tester.textOf(byKey(Key("external-server-host"))), "198.51.100.9");
  // An unreadable link must also remove the server shown before, or the card would still offer the
  // host of the earlier text.
  tester.enterText(byKey(Key("external-server-link")), "quelvoconnect://connect#nope");
  tester.pump();
  EXPECT_FALSE(tester.exists(byKey(Key("external-server-confirm-card"))));
  EXPECT_TRUE(shows("external_server_invalid"));
  // Blanks count as an empty field: no error, only the dimmed button.
  tester.enterText(byKey(Key("external-server-link")), "  ");
  tester.pump();
  EXPECT_FALSE(shows("external_server_invalid"));
  EXPECT_TRUE(tester.exists(byKey(Key("external-server-add-dimmed"))));
}

TEST_F(ExternalServerTest, APastedLinkIsClaimedAfterSigningIn) {
  claimAnswers(FakeResponse::success(service()));
  platform.clipboard->text = "  " + webLink(payload) + "\n";
  // The same payload is also stored as pending, so the end of the test can show that a successful
  // claim clears it, even when the page got its link from the clipboard.
  await(ExternalServerLinks::consider(appLink(payload)));
  open(kExternalServerImportRoute, MakeExternalServerImportPage());
  tester.tap(byKey(Key("external-server-paste")));
  until([&] { return tester.exists(byKey(Key("external-server-connect-btn"))); });
  tester.tap(byKey(Key("external-server-connect-btn")));
  settle();
  ASSERT_EQ(topRoute(), kLoginPageRoute) << "nobody signed in: the sign-in page first";
  EXPECT_TRUE(backend->requests("/external-servers/claim").empty());

  // Closed without signing in: nothing is sent and the button is back.
  navigator().pop(false);
  settle();
  EXPECT_TRUE(tester.exists(byKey(Key("external-server-connect-btn"))));
  EXPECT_TRUE(backend->requests("/external-servers/claim").empty());

  tester.tap(byKey(Key("external-server-connect-btn")));
  settle();
  ASSERT_EQ(topRoute(), kLoginPageRoute);
  // The token has to be in place before the sign-in page closes with true, since the import page
  // goes on to claim as soon as it gets that result.
  signedIn();
  navigator().pop(true);
  ASSERT_TRUE(until([&] { return results.back().done(); }));
  EXPECT_EQ(std::any_cast<bool>(results.back().get()), true);
  EXPECT_FALSE(tester.exists(byKey(Key("external-server-added")))) << "the page only closes";
  // One request over both taps: the abandoned sign-in left no claim behind to be sent later.
  EXPECT_EQ(backend->requests("/external-servers/claim").size(), 1u);
  EXPECT_FALSE(ExternalServerLinks::notifier().value());
  EXPECT_TRUE(platform.keyring->entries.empty());
}

TEST_F(ExternalServerTest, AStoredTextThatIsNoPayloadOpensTheLinkEntry) {
  // The page checks the text it is given instead of relying on the caller, and falls back to the
  // link field.
  open(kExternalServerImportRoute, MakeExternalServerImportPage(std::string("vless://x")));
  EXPECT_FALSE(tester.exists(byKey(Key("external-server-confirm-card"))));
  EXPECT_TRUE(tester.exists(byKey(Key("external-server-link"))));
}

TEST_F(ExternalServerTest, AFailedClaimKeepsThePayload) {
  signedIn();
  // A list is no valid claim answer, so this claim fails despite the successful status. The
  // payload stays in the keyring and the button stays on the page, so the user can try again.
  claimAnswers(FakeResponse::success(json::array()));
  await(ExternalServerLinks::consider(appLink(payload)));
  open(kExternalServerImportRoute, MakeExternalServerImportPage(payload));
  tester.tap(byKey(Key("external-server-connect-btn")));
  ASSERT_TRUE(until([&] { return shows("external_server_unavailable"); }));
  EXPECT_TRUE(tester.exists(byKey(Key("external-server-connect-btn"))));
  EXPECT_EQ(platform.keyring->entries.at(kExternalServerPendingKey), payload);
  EXPECT_EQ(topRoute(), kExternalServerImportRoute);
}

// A server the account already holds is not claimed again; only an external service of the same
// address counts.
TEST_F(ExternalServerTest, TheSameServerIsNotClaimedTwice) {
  // Either the access or the billing mode can mark a held service as external. The bought one has
  // neither mark and does not stop the claim, although its address is the same.
  const struct {
    const char* name;
    json held;
    bool claimed;
  } rows[] = {
      {"external, same address",
       {{"id", "ext-1"}, {"ipv4", "203.0.113.7"}, {"access", "external"}},
       false},
      {"billed as external, same address",
       {{"id", "ext-1"}, {"ipv4", "203.0.113.7"}, {"billing_mode", "external_justhost"}},
       false},
      {"external, other address",
       {{"id", "ext-2"}, {"ipv4", "203.0.113.8"}, {"access", "external"}},
       true},
      {"bought, same address", {{"id", "s-1"}, {"ipv4", "203.0.113.7"}}, true},
  };
  signedIn();
  claimAnswers(FakeResponse::success(service()));
  for (const auto& row : rows) {
    json held = row.held;
    held["protocols"] = json::array();
    // Each save has to replace the whole list; the server from the first two rows would otherwise
    // block the claims expected in the last two.
    await(ActiveServicesCacheService::save(
        {std::make_shared<const ActiveService>(ActiveService::fromJson(held))}));
    // Requests add up over the rows, so each row is measured against the count before it.
    const size_t before = backend->requests("/external-servers/claim").size();
    open(kExternalServerImportRoute, MakeExternalServerImportPage(payload));
    tester.tap(byKey(Key("external-server-connect-btn")));
    if (row.claimed) {
      ASSERT_TRUE(until([&] { return topRoute() != kExternalServerImportRoute; })) << row.name;
      EXPECT_EQ(backend->requests("/external-servers/claim").size(), before + 1) << row.name;
    } else {
      ASSERT_TRUE(until([&] { return shows("external_server_already_added"); })) << row.name;
      EXPECT_EQ(backend->requests("/external-servers/claim").size(), before) << row.name;
      EXPECT_TRUE(tester.exists(byKey(Key("external-server-connect-btn")))) << row.name;
      // A refused claim leaves the page open, so it is closed by hand before the next row opens
      // its own.
      navigator().pop();
      settle();
      ASSERT_TRUE(until([&] { return topRoute() != kExternalServerImportRoute; })) << row.name;
    }
  }
}

}  // namespace
}  // namespace quelvo::testing
