// The simulator's world as a user meets it: every account its own data, operations that change
// what later reads show, an answer for every path the clients call, and speed points of their
// own for simulators side by side.
#include <glib.h>
#include <glib/gstdio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "curl_client.h"
#include "fakes/speed_check_routes.h"
#include "fakes/wait.h"
#include "support/simulator_process.h"

namespace quelvo::fakes {
namespace {

using json = nlohmann::json;
using selftest::curlSend;
using SimProcess = testing::SimulatorProcess;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// Given to waitUntil as the upper limit wherever a test waits for the simulator. It has to exceed
// the longest wait in the tests, which is the busy account's restart with about 2 s left to run.
constexpr auto kOperationLimit = 15s;  // an operation of one second, on the simulator's clock

// One account's view of one simulator: a base address and a token. get and post hand back the raw
// reply for tests that look at the status, data unwraps the reply's "data" member, and service
// picks one entry from the active list. Nothing is cached, so each call shows the simulator's
// state at that moment.
class SimClient {
 public:
  // Signs in as part of construction. A refused sign-in does not throw; it leaves ok() false and
  // the token empty, so the tests assert ok() before they use the client.
  SimClient(const SimProcess& sim, const std::string& email, const std::string& password)
      : api_(sim.desktopBase()) {
    // token_ is still empty here, so headers() leaves the Authorization line out of the sign-in
    // request itself.
    const auto signIn = post("/sign-in", {{"email", email}, {"password", password}});
    ok_ = signIn.status == 200;
    if (ok_) token_ = json::parse(signIn.body)["data"]["token"];
  }
  // Takes a token already in hand and sends nothing, so ok() is true whatever the token is. An
  // empty token makes a signed-out client, which the catalogue test uses.
  SimClient(const std::string& api, std::string token) : api_(api), token_(std::move(token)) {
    ok_ = true;
  }

  bool ok() const { return ok_; }
  const std::string& token() const { return token_; }
  selftest::CurlReply get(const std::string& path) const {
    return curlSend({.url = api_ + path, .headers = headers()});
  }
  selftest::CurlReply post(const std::string& path, const json& body) const {
    return curlSend(
        {.method = "POST", .url = api_ + path, .headers = headers(), .body = body.dump()});
  }
  // Records a failure on any status but 200 and still returns, since a gtest ASSERT cannot be used
  // in a function that returns a value. Parsing runs with exceptions off: a body that is not JSON,
  // or not an object, comes back as null, as does an object without "data".
  json data(const std::string& path) const {
    const auto reply = get(path);
    EXPECT_EQ(reply.status, 200) << path;
    const json parsed = json::parse(reply.body, nullptr, false);
    return parsed.is_object() ? parsed.value("data", json()) : json();
  }
  // Reads the active list afresh and returns a copy of the matching entry, or null when the id is
  // not there. A suspended service is therefore null until it is active again.
  json service(const std::string& id) const {
    for (const auto& s : data("/services/active"))
      if (s.value("id", "") == id) return s;
    return nullptr;
  }

 private:
  std::vector<std::string> headers() const {
    std::vector<std::string> h = {"Content-Type: application/json"};
    if (!token_.empty()) h.push_back("Authorization: Bearer " + token_);
    return h;
  }
  std::string api_, token_;
  bool ok_ = false;
};

// Keeps the order of the list. A row without "id" gives its "invoice_id", and a row with neither
// gives an empty string, so the result has as many entries as the list.
std::vector<std::string> idsOf(const json& list) {
  std::vector<std::string> ids;
  for (const auto& item : list) ids.push_back(item.value("id", item.value("invoice_id", "")));
  return ids;
}

TEST(SimulatorWorld, EveryAccountShowsItsOwnDataAndANewSignUpStartsEmpty) {
  SimProcess sim;
  const SimClient demo(sim, "demo@quelvovpn.test", "demo1234");
  ASSERT_TRUE(demo.ok());
  EXPECT_THAT(idsOf(demo.data("/services/suspended")), ::testing::ElementsAre("1479"));
  EXPECT_EQ(demo.data("/subscriptions/slots?vpn_tier=personal")["available"], 1);
  EXPECT_EQ(demo.data("/subscriptions/recurring?include=store")["subscriptions"].size(), 3u);
  // Its history has a row for each service it owns, and its paid-until agrees with its renewal.
  const json history = demo.data("/services/history");
  // Only services the account owns need a history row; one shared with it is skipped. An entry
  // without "access" counts as owned.
  for (const auto& s : demo.data("/services/active")) {
    if (s.value("access", "owner") != "owner") continue;
    EXPECT_THAT(idsOf(history), ::testing::Contains(s.value("id", ""))) << s.dump();
    EXPECT_EQ(s["paid_until"], s["date_renews"]) << s.dump();
  }

  // Sent with curlSend directly because no account exists yet for a SimClient to sign in to.
  const auto signUp = curlSend({.method = "POST",
                                .url = sim.desktopBase() + "/signup",
                                .headers = {"Content-Type: application/json"},
                                .body = json{{"username", "new@quelvovpn.test"},
                                             {"new_password", "fresh1234"},
                                             {"confirm_password", "fresh1234"}}
                                            .dump()});
  ASSERT_EQ(signUp.status, 200);
  // The sign-up reply already carries a token, so the new account is used without a separate
  // sign-in.
  const SimClient fresh(sim.desktopBase(), json::parse(signUp.body)["data"]["token"]);
  const SimClient second(sim, "second@quelvovpn.test", "second1234");
  const SimClient google(sim, "google@quelvovpn.test", "google1234");
  // The same checks hold for the new account and two ready-made ones, which shows that the demo
  // account's suspended service, slot and subscriptions stay with it. services_count is compared
  // with the length of the list rather than a fixed number, so it fits accounts that have services
  // as well as the new one.
  for (const SimClient* other : {&fresh, &second, &google}) {
    ASSERT_TRUE(other->ok());
    EXPECT_TRUE(other->data("/services/suspended").empty());
    EXPECT_TRUE(other->data("/orders/pending").empty());
    EXPECT_EQ(other->data("/subscriptions/slots?vpn_tier=personal")["available"], 0);
    EXPECT_TRUE(other->data("/subscriptions/recurring?include=store")["subscriptions"].empty());
    EXPECT_TRUE(other->data("/notifications")["notifications"].empty());
    EXPECT_EQ(other->data("/account/info")["services_count"],
              other->data("/services/active").size());
  }
  EXPECT_TRUE(fresh.data("/services/active").empty());
  EXPECT_TRUE(fresh.data("/services/history").empty());
  EXPECT_EQ(fresh.data("/account/info")["total_credits"], "0.00");
  EXPECT_EQ(
      fresh.post("/support/tickets", {{"category", "other"}, {"message", "Hello there"}}).status,
      201);
  EXPECT_THAT(fresh.post("/support/tickets", {{"category", "other"}, {"message", "Hi again"}}).body,
              HasSubstr("n***@quelvovpn.test"));
}

TEST(SimulatorWorld, RestartAndNewIpRunOnTheServiceThenShowTheirOutcome) {
  // The simulator takes the setting from the environment it is started with, so the variable must
  // be set before the constructor runs. It is cleared straight afterwards so that simulators
  // started by later tests keep their usual duration.
  g_setenv("QUELVO_SIM_OPERATION_SECONDS", "1", TRUE);
  SimProcess sim(true);
  g_unsetenv("QUELVO_SIM_OPERATION_SECONDS");
  const SimClient demo(sim, "demo@quelvovpn.test", "demo1234");
  ASSERT_TRUE(demo.ok());
  // Read before the change is asked for; both the "not yet" check and the "has changed" check
  // below compare with it.
  const std::string before = demo.service("1486")["ipv4"];

  ASSERT_EQ(demo.post("/services/1485/restart", json::object()).status, 200);
  EXPECT_EQ(demo.service("1485")["operation"]["kind"], "restart");
  ASSERT_EQ(demo.post("/services/1486/change-ip", json::object()).status, 200);
  EXPECT_EQ(demo.service("1486")["operation"]["kind"], "change_ip");
  // While the change is running the service still lists its old address; the new one appears only
  // with the outcome.
  EXPECT_EQ(demo.service("1486")["ipv4"], before);

  // An operation is over when its "operation" member is gone. Both services must reach that state
  // in the same check, and the list is read again every 100 ms until then.
  EXPECT_TRUE(waitUntil(
      [&] {
        return !demo.service("1485").contains("operation") &&
               !demo.service("1486").contains("operation");
      },
      kOperationLimit, [] { g_usleep(100000); }));
  // Address and profile are taken from one reply, so the comparison below cannot mix two states of
  // the service.
  const json moved = demo.service("1486");
  const std::string after = moved["ipv4"];
  EXPECT_NE(after, before);
  // Its profile connects to the new address.
  gsize len = 0;
  // g_base64_decode returns a buffer the caller must free and gives its length separately. The
  // string is built from that length, not from a terminating zero, and copies the bytes before
  // g_free.
  guchar* raw = g_base64_decode(moved["config_base64"].get<std::string>().c_str(), &len);
  const std::string profile(reinterpret_cast<const char*>(raw), len);
  g_free(raw);
  EXPECT_THAT(profile, HasSubstr("Endpoint = " + after + ":51820"));
  // The history must carry the new address too, and the change must be the first entry in the
  // row's events.
  for (const auto& row : demo.data("/services/history")) {
    if (row.value("id", "") != "1486") continue;
    EXPECT_EQ(row["ipv4"], after);
    EXPECT_EQ(row["events"][0]["kind"], "ip_changed");
  }
  // Another account's services are not touched.
  const SimClient ru(sim, "ru@quelvovpn.test", "demo1234");
  // The ru account has a service with the same id, 1486, and the same starting address. It must
  // still show that address, so the change has to be kept per account and not per service id.
  EXPECT_EQ(ru.service("1486")["ipv4"], before);
}

// What the simulator tells an account agrees with the account: a renewal notice counts the days
// to the paid-until its service lists, how places fare from Russia goes only to a network there,
// and a restart keeps within the two minutes the clients say it takes (the busy account's one
// that began before the start too).
TEST(SimulatorWorld, ItsNoticesCatalogueAndRestartsAgreeWithTheAccount) {
  // Restarts of 32 s: the busy account's, begun 30 s before the start, ends 2 s after it.
  g_setenv("QUELVO_SIM_OPERATION_SECONDS", "32", TRUE);
  SimProcess sim;
  g_unsetenv("QUELVO_SIM_OPERATION_SECONDS");
  const SimClient demo(sim, "demo@quelvovpn.test", "demo1234");
  ASSERT_TRUE(demo.ok());
  const std::string paidUntil = demo.service("1488")["paid_until"];
  // Stays null when the inbox has no renewal notice, which the is_object check below catches
  // before any field is read.
  json renewal;
  // Held in a named value because the loop runs over a member of it. Looping over
  // data(...)["notifications"] directly would leave the loop with a reference into a temporary
  // that is already destroyed, before C++23 at least.
  const json inbox = demo.data("/notifications");
  for (const auto& n : inbox["notifications"])
    if (n.value("key", "") == "renewal_due_soon") renewal = n;
  ASSERT_TRUE(renewal.is_object()) << inbox.dump();
  // Rounded down to the start of the UTC day, so the difference further down is a whole number of
  // calendar days whatever the hour of the run.
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  int y = 0;
  unsigned m = 0, d = 0;
  // The widths read just the leading date, so anything after the day is ignored: 2027-02-05 gives
  // 2027, 2 and 5. All three must be read, since m is later used as an index into kMonths.
  ASSERT_EQ(std::sscanf(paidUntil.c_str(), "%4d-%2u-%2u", &y, &m, &d), 3) << paidUntil;
  const auto until = std::chrono::sys_days(std::chrono::year_month_day{
      std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)});
  const auto left = (until - today).count();
  // The wording changes with the count: 7 gives "ends in 7 days", 1 gives "ends tomorrow", 0 gives
  // "ends today", and a negative count, a date already past, gives "has ended".
  const std::string ends = left > 1    ? "ends in " + std::to_string(left) + " days"
                           : left == 1 ? "ends tomorrow"
                           : left == 0 ? "ends today"
                                       : "has ended";
  EXPECT_THAT(renewal.value("title", ""), HasSubstr(ends));
  static constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
  // Month names start at index 0 and months at 1, hence m - 1. The day is written without a
  // leading zero, so 2027-02-05 must read "paid until February 5".
  EXPECT_THAT(renewal.value("body", ""),
              HasSubstr(std::string("paid until ") + kMonths[m - 1] + " " + std::to_string(d)));

  // Counts the countries and packages that carry a note on reach from Russia. An entry with both
  // fields counts once: a country with ru_reach and ru_warning, holding two packages of which one
  // has ru_reach, gives 2.
  const auto fromRussia = [](const json& catalogue) {
    int told = 0;
    for (const auto& country : catalogue) {
      told += country.contains("ru_reach") || country.contains("ru_warning");
      for (const auto& package : country["packages"])
        told += package.contains("ru_reach") || package.contains("ru_warning");
    }
    return told;
  };
  // The account that stands for a network in Russia. The demo account and a signed-out client must
  // find no such notes in the same catalogue, while this one must find some in both the full list
  // and a service's available locations.
  const SimClient ru(sim, "ru@quelvovpn.test", "demo1234");
  ASSERT_TRUE(ru.ok());
  EXPECT_EQ(fromRussia(demo.data("/packages/full-list")), 0);
  EXPECT_EQ(fromRussia(demo.data("/services/1485/available-locations")), 0);
  EXPECT_EQ(fromRussia(SimClient(sim.desktopBase(), "").data("/packages/full-list")), 0);
  EXPECT_GT(fromRussia(ru.data("/packages/full-list")), 0);
  EXPECT_GT(fromRussia(ru.data("/services/1485/available-locations")), 0);

  // Age of a running restart, from its "since" time. The time is read as UTC with timegm; mktime
  // would take it as local time and shift the age by the machine's offset. strptime stops after
  // the seconds, so a zone mark behind them does no harm.
  const auto restartedFor = [](const json& service) {
    const auto since = service["operation"].value("since", "");
    std::tm tm{};
    EXPECT_TRUE(strptime(since.c_str(), "%Y-%m-%dT%H:%M:%S", &tm)) << since;
    return std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(timegm(&tm));
  };
  const SimClient busy(sim, "busy@quelvovpn.test", "demo1234");
  ASSERT_TRUE(busy.ok());
  const json restarting = busy.service("1701");
  ASSERT_EQ(restarting["operation"]["kind"], "restart") << restarting.dump();
  EXPECT_LT(restartedFor(restarting), 120s);
  // About 2 s of the busy account's restart remain when the simulator starts, so it must finish
  // well inside the limit although a whole restart here takes 32 s.
  EXPECT_TRUE(waitUntil([&] { return !busy.service("1701").contains("operation"); },
                        kOperationLimit, [] { g_usleep(100000); }));
  // A restart asked for now must also report a recent start, not only the one that was under way
  // from the beginning.
  ASSERT_EQ(demo.post("/services/1485/restart", json::object()).status, 200);
  EXPECT_LT(restartedFor(demo.service("1485")), 120s);
}

TEST(SimulatorWorld, PaymentsAndGiftsAddServicesThatKeepTheirNames) {
  SimProcess sim;
  const SimClient demo(sim, "demo@quelvovpn.test", "demo1234");
  ASSERT_TRUE(demo.ok());
  const std::string roots = sim.env("QUELVO_EXTRA_ROOTS_FILE");
  // Settles an order: takes the payment address from the reply, under either of its two names, and
  // opens it with the simulator's own root certificates. The checks that follow each call rely on
  // that visit having completed the order. An ASSERT in here leaves only the lambda, not the test.
  const auto pay = [&](const selftest::CurlReply& reply) {
    ASSERT_EQ(reply.status, 200) << reply.body;
    const json data = json::parse(reply.body)["data"];
    const std::string url = data.value("payment_url", data.value("redirect_url", ""));
    EXPECT_EQ(curlSend({.url = url, .caFile = roots}).status, 200) << url;
  };

  // The suspended Warsaw VPN comes back as itself.
  pay(demo.post("/orders/renew", {{"service_id", "1479"}, {"pricing_id", "1479-1m"}}));
  // The service returns under its old id with its old place and address, and leaves the suspended
  // list. A renewal that created a new service would fail here.
  const json warsaw = demo.service("1479");
  EXPECT_EQ(warsaw["location"], "Warsaw, Poland");
  EXPECT_EQ(warsaw["ipv4"], "203.0.113.90");
  EXPECT_TRUE(demo.data("/services/suspended").empty());

  // A renewal moves the paid-until of the service it renews, and nothing else.
  const json amsterdam = demo.service("1485");
  // amsterdam was read before this payment, so the location check compares the service with its
  // own earlier state.
  pay(demo.post("/orders/renew", {{"service_id", "1485"}, {"pricing_id", "1485-1m"}}));
  EXPECT_EQ(demo.service("1485")["paid_until"], "2027-02-19");
  EXPECT_EQ(demo.service("1485")["location"], amsterdam["location"]);

  // A new order in Berlin, named after the catalogue's city.
  pay(demo.post("/orders/create",
                {{"group_id", "de"}, {"city_id", "berlin"}, {"pricing_id", "de-2-1m"}}));
  // The new service gets id 1489 although two renewals were paid before it; the names test below
  // expects the same id with no renewals, so renewing uses up no id.
  EXPECT_EQ(demo.service("1489")["location"], "Berlin, Germany");

  // A redeemed gift adds its VPN where it was placed and names it.
  const auto before = demo.data("/services/active").size();
  const auto redeemed =
      demo.post("/gifts/redeem", {{"code", "SIMAVAILABLE0001"}, {"group_id", "de"}});
  ASSERT_EQ(redeemed.status, 200);
  const json services = demo.data("/services/active");
  EXPECT_EQ(services.size(), before + 1);
  const std::string giftId = json::parse(redeemed.body)["data"]["service_id"].get<std::string>();
  // Searches the named copy of the list, because begin, end and the iterator found must all belong
  // to one json value that outlives them. The ASSERT on the next statement must come before gift
  // is dereferenced.
  const auto gift = std::find_if(services.begin(), services.end(),
                                 [&](const json& s) { return s.value("id", "") == giftId; });
  ASSERT_NE(gift, services.end()) << giftId;
  EXPECT_EQ(gift->value("flag", ""), "de") << gift->dump();

  // Each of these is in the history.
  std::vector<std::string> kinds;
  // Gathers the event kinds from all rows, with a row lacking "events" adding none. The check asks
  // for a superset, so other kinds and any order are accepted.
  for (const auto& row : demo.data("/services/history"))
    for (const auto& e : row.value("events", json::array())) kinds.push_back(e["kind"]);
  EXPECT_THAT(kinds, ::testing::IsSupersetOf({"unsuspended", "renewed", "paid", "created"}));
}

// The backend's own names in Russian and Chinese for every place it lists, as the service sends
// them: the built-in country table has neither language.
std::string nameIn(const json& names, const std::string& lang) {
  // Gives the name of the first entry in the wanted language. No such entry and an entry without a
  // name both come back empty, so callers can treat either as missing.
  for (const auto& n : names)
    if (n.value("lang", "") == lang) return n.value("name", "");
  return {};
}

TEST(SimulatorWorld, PlacesCarryRussianAndChineseNames) {
  SimProcess sim;
  const SimClient demo(sim, "demo@quelvovpn.test", "demo1234");
  ASSERT_TRUE(demo.ok());
  // Requires a name in each of the three languages and a Russian one that differs from the
  // English, so an English name copied into the Russian entry does not pass. The second argument
  // only says in the failure message which place is meant.
  const auto expectNames = [](const json& names, const std::string& what) {
    for (const char* lang : {"en", "ru", "zh"})
      EXPECT_FALSE(nameIn(names, lang).empty()) << what << " has no " << lang << " name";
    EXPECT_NE(nameIn(names, "ru"), nameIn(names, "en")) << what;
  };
  const json services = demo.data("/services/active");
  // Without this an empty list would let the loop below pass with nothing checked.
  ASSERT_FALSE(services.empty());
  for (const auto& s : services) {
    expectNames(s["country_names"], s.value("id", "") + " country");
    expectNames(s["city_names"], s.value("id", "") + " city");
  }
  for (const auto& country : demo.data("/packages/full-list")) {
    expectNames(country["names"], country.value("id", ""));
    for (const auto& package : country["packages"])
      expectNames(package["city_names"], package.value("id", ""));
  }
  // A new order in Berlin is named after the catalogue's city in each language.
  const std::string roots = sim.env("QUELVO_EXTRA_ROOTS_FILE");
  // The order names only ids, so the three names checked at the end must come from the simulator's
  // catalogue and be copied to the new service.
  const auto reply = demo.post(
      "/orders/create", {{"group_id", "de"}, {"city_id", "berlin"}, {"pricing_id", "de-2-1m"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const json data = json::parse(reply.body)["data"];
  const std::string url = data.value("payment_url", data.value("redirect_url", ""));
  ASSERT_EQ(curlSend({.url = url, .caFile = roots}).status, 200) << url;
  const json berlin = demo.service("1489");
  EXPECT_EQ(nameIn(berlin["city_names"], "ru"), "Берлин");
  EXPECT_EQ(nameIn(berlin["city_names"], "zh"), "柏林");
  EXPECT_EQ(nameIn(berlin["country_names"], "zh"), "德国");
}

// GET paths the desktop program and the command-line client read as the demo account goes
// through home and every hub row.
TEST(SimulatorWorld, EveryPathTheClientsReadIsAnswered) {
  SimProcess sim(true);
  const SimClient demo(sim, "demo@quelvovpn.test", "demo1234");
  ASSERT_TRUE(demo.ok());
  // A path that a client starts to read belongs in this list. Two of the entries carry a query,
  // and the last three use service 1485, which the demo account has.
  const char* paths[] = {"/account/info",
                         "/services/active",
                         "/services/suspended",
                         "/services/history",
                         "/orders/pending",
                         "/packages/full-list",
                         "/protocols",
                         "/referral",
                         "/referral/payouts",
                         "/routing-rules",
                         "/split-tunneling",
                         "/shares",
                         "/shares/incoming",
                         "/subscriptions/recurring?include=store",
                         "/subscriptions/recurring/trial",
                         "/subscriptions/slots?vpn_tier=personal",
                         "/subscriptions/trial-eligibility",
                         "/support/tickets",
                         "/login-approval/pending",
                         "/measurement-requests",
                         "/announcements",
                         "/notifications",
                         "/inbox/hidden",
                         "/assistant/history",
                         "/gifts",
                         "/free-vpn/capabilities",
                         "/nopay/last-test",
                         "/site-base",
                         "/services/1485/renewal-info",
                         "/services/1485/load",
                         "/services/1485/restart"};
  // Any status but 404 counts as answered, since the test is about routes and not about contents.
  // The log check must stay ahead of the unknown path below, which writes a "no route" line on
  // purpose.
  for (const char* path : paths) EXPECT_NE(demo.get(path).status, 404) << path;
  EXPECT_THAT(sim.log(), Not(HasSubstr("no route")));
  // A path nobody serves is named in the log.
  EXPECT_EQ(demo.get("/no-such-path").status, 404);
  // The line is written by another process and may appear after the reply has arrived, so the log
  // is polled instead of read once. The logged path includes the /api prefix that comes from the
  // base address.
  EXPECT_TRUE(waitUntil(
      [&] { return sim.log().find("no route for GET /api/no-such-path") != std::string::npos; },
      kOperationLimit, [] { g_usleep(20000); }));
}

// An outside fault set on a path answers every call below it as asked, leaves the other paths
// alone, and ends when it is ended; the daemon hangs and answers again on demand.
TEST(SimulatorWorld, AnOutsideFaultAnswersItsPathsUntilItEnds) {
  SimProcess sim;
  const SimClient demo(sim, "demo@quelvovpn.test", "demo1234");
  ASSERT_TRUE(demo.ok());
  // Sets or ends a fault and returns the status: 204 when the request is accepted, 400 when it is
  // not. These calls still work while a fault covers every path, otherwise the general one below
  // could not be ended.
  const auto control = [&](const std::string& query) {
    return curlSend({.method = "POST", .url = sim.siteOrigin() + "/sim/fault?" + query}).status;
  };
  // The undisturbed body is the reference for the truncated case and for the check that the real
  // answer is back. It must be valid JSON, or "no longer valid" would prove nothing.
  const std::string real = demo.get("/services/active").body;
  ASSERT_TRUE(json::accept(real));
  // One kind of fault, the status the client should see, and a test of the body it should get.
  struct Case {
    const char* answer;
    long status;  // 0: no answer
    std::function<bool(const std::string&)> body;
  };
  // A truncated answer keeps status 200 and must be a real beginning of the true body: not empty,
  // shorter than the whole, and cut where it no longer parses. rfind(b, 0) == 0 means "starts with
  // b".
  const Case cases[] = {
      {"truncated", 200,
       [&](const std::string& b) {
         return !b.empty() && real.rfind(b, 0) == 0 && b.size() < real.size() && !json::accept(b);
       }},
      {"html", 200, [](const std::string& b) { return b.rfind("<!DOCTYPE html>", 0) == 0; }},
      {"empty", 200, [](const std::string& b) { return b.empty(); }},
      {"500", 500, [](const std::string& b) { return !json::accept(b); }},
      {"drop", 0, [](const std::string& b) { return b.empty(); }},
  };
  // Each round sets its fault on the same path without ending the one before, so a new fault must
  // replace the old. /services covers /services/active below it, while /account/info must stay
  // unaffected.
  for (const auto& c : cases) {
    ASSERT_EQ(control(std::string("path=/services&answer=") + c.answer), 204) << c.answer;
    const auto got = demo.get("/services/active");
    EXPECT_EQ(got.status, c.status) << c.answer;
    EXPECT_TRUE(c.body(got.body)) << c.answer << ": " << got.body;
    // A path outside it answers as always.
    EXPECT_EQ(demo.get("/account/info").status, 200) << c.answer;
  }
  // A stall holds the call until the client gives up.
  ASSERT_EQ(control("path=/services&answer=stall"), 204);
  // Sent without a token: the call is held all the same. The 500 ms limit is the client's own, so
  // the expected result is a curl timeout code and not an HTTP status.
  const auto held = curlSend({.url = sim.desktopBase() + "/services/active", .timeoutMs = 500});
  EXPECT_EQ(held.code, CURLE_OPERATION_TIMEDOUT);
  // The longer path wins over every call's fault; ending it gives back the real answer.
  ASSERT_EQ(control("answer=500"), 204);
  // Ends only the fault on /services. The general one remains, so the call now gets 500; once that
  // is ended too, the body must equal the first one byte for byte.
  ASSERT_EQ(control("path=/services&answer=none"), 204);
  EXPECT_EQ(demo.get("/services/active").status, 500);
  ASSERT_EQ(control("answer=none"), 204);
  EXPECT_EQ(demo.get("/services/active").body, real);
  // An unknown answer, a path without its leading slash and an unknown daemon state are each
  // refused.
  EXPECT_EQ(control("answer=slow"), 400);
  EXPECT_EQ(control("path=services&answer=500"), 400);
  EXPECT_EQ(control("daemon=asleep"), 400);

  // The hung daemon takes the request and says nothing; well again, it answers.
  const auto daemonStatus = [&] {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = sim.env("QUELVOVPN_SOCKET");
    // sun_path is a fixed array, so the copy is bounded by its size and always ends in a zero.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    std::string line;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      const std::string ask = R"({"id":1,"method":"status"})"
                              "\n";
      if (write(fd, ask.data(), ask.size()) == static_cast<ssize_t>(ask.size())) {
        // Without a receive limit, read would block for as long as the daemon hangs. After one
        // second it returns -1 and line stays empty.
        timeval limit{.tv_sec = 1, .tv_usec = 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buf[512];
        const ssize_t n = read(fd, buf, sizeof buf);
        // The buffer has no terminating zero, so the count from read sets the length.
        if (n > 0) line.assign(buf, n);
      }
    }
    close(fd);
    return line;
  };
  ASSERT_EQ(control("daemon=hung"), 204);
  EXPECT_EQ(daemonStatus(), "");
  ASSERT_EQ(control("daemon=well"), 204);
  EXPECT_THAT(daemonStatus(), HasSubstr(R"("state":"disconnected")"));
}

// Leases a speed point from the simulator and downloads from it, trusting the lease's root.
long speedDownloadStatus(const SimProcess& sim, const std::string& scratch) {
  const std::string device(32, 'a'), key(64, 'b'), region = "nl";
  const int64_t notAfter = 4102444800;
  json lease = {{"device_id", device},
                {"region", region},
                {"recovery_key", key},
                {"recovery_not_after", notAfter}};
  // Worked out from the lease itself, so it must follow the fields above; a field changed after
  // this point could leave the proof out of step with the request.
  lease["recovery_id"] = speedRecoveryProofOf(lease);
  const auto leased = curlSend({.method = "POST",
                                .url = sim.desktopBase() + "/speed-check/recoverable-lease-v1",
                                .headers = {"Content-Type: application/json"},
                                .body = lease.dump()});
  if (leased.status != 200) return leased.status;
  const json answer = json::parse(leased.body);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before curl opens it as its root certificate.
  std::ofstream(scratch) << answer["certificate_pem"].get<std::string>();
  const auto got =
      curlSend({.url = answer["url"].get<std::string>() + "/download?bytes=1024",
                .headers = {"Authorization: Bearer " + answer["token"].get<std::string>()},
                .caFile = scratch});
  // Leaves the directory empty again: the caller's g_rmdir works only on an empty one, and the
  // next call uses the same path.
  g_remove(scratch.c_str());
  return got.status;
}

TEST(SimulatorWorld, TwoSimulatorsOnOneMachineBothServeASpeedPoint) {
  SimProcess first;
  // Started while the first is still running and before either download, so both need their speed
  // points at the same time.
  SimProcess second(true);
  // The X's are replaced to give a directory of its own to each run. The returned name belongs to
  // the caller and is freed at the end.
  gchar* dir = g_dir_make_tmp("quelvo-simspeed-XXXXXX", nullptr);
  const std::string scratch = std::string(dir) + "/root.pem";
  EXPECT_EQ(speedDownloadStatus(first, scratch), 200);
  EXPECT_EQ(speedDownloadStatus(second, scratch), 200);
  g_rmdir(dir);
  g_free(dir);
  EXPECT_THAT(second.log(), Not(HasSubstr("no speed point")));
}

}  // namespace
}  // namespace quelvo::fakes
