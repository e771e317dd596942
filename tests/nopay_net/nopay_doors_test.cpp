/*
 * Checks the list of doors, from the trust rule for a single door to the merged list and its pins,
 * cache and TXT refresh. Server doors arrive through update(), TXT hosts through updateFromTxt()
 * or a DNS refresh, and built-in labels combined with the domains supply the fallbacks. The
 * fixture runs tasks on a fake scheduler and keeps the cache in test preferences, which are
 * process-wide and therefore reset around each test. Cache writes may still be pending after a TXT
 * update, so tests await persisted() before they read the store.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "features/nopay/doors/nopay_door_list.h"
#include "foundation/base64.h"
#include "foundation/scheduler.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

using nlohmann::json;

const std::vector<std::string> kDomains = {"qvdoor.com", "qvdoor.net"};
const std::vector<std::string> kLabels = {"gate", "porta"};

// Takes host and base separately so that a test can make them disagree; the trust rule has to
// compare the two.
Door door(std::string host, std::string base, std::optional<std::string> pin = std::nullopt) {
  Door d;
  d.id = 1;
  d.host = std::move(host);
  d.base = std::move(base);
  d.spkiSha256 = std::move(pin);
  return d;
}

TEST(NopayDoorTrust, TheRule) {
  const NopayDoorTrust trust(kDomains);
  // A DNS label may hold at most 63 characters, so these two strings sit on either side of the
  // limit.
  const std::string label63(63, 'a'), label64(64, 'a');
  // A trusted base is https, names the door's own host, and has the path /__api/api with at most
  // one trailing slash. Port 443 may be written out, but 8443, user info, a query or a fragment
  // rejects it, even a bare "?". The host must be one label directly under a listed domain, so
  // "a.b.qvdoor.com" and "xqvdoor.com" fail. The label "api" passes under qvdoor.com but not under
  // qvdoor.net.
  struct Case {
    std::string host, base;
    bool trusted;
  } cases[] = {
      {"h1.qvdoor.com", "https://h1.qvdoor.com/__api/api", true},
      {"H1.QVDOOR.COM", "https://h1.qvdoor.com/__api/api", true},
      {"h1.qvdoor.net", "https://h1.qvdoor.net:443/__api/api/", true},
      {"api.qvdoor.com", "https://api.qvdoor.com/__api/api", true},
      {label63 + ".qvdoor.com", "https://" + label63 + ".qvdoor.com/__api/api", true},
      {label64 + ".qvdoor.com", "https://" + label64 + ".qvdoor.com/__api/api", false},
      {"-h.qvdoor.com", "https://-h.qvdoor.com/__api/api", false},
      {"a.b.qvdoor.com", "https://a.b.qvdoor.com/__api/api", false},
      {"api.qvdoor.net", "https://api.qvdoor.net/__api/api", false},
      {"h1.qvdoor.com", "https://h1.qvdoor.com:8443/__api/api", false},
      {"h1.qvdoor.com", "https://h1.qvdoor.com/__api/api?", false},
      {"h1.qvdoor.com", "https://h1.qvdoor.com/__api/api?x=1", false},
      {"h1.qvdoor.com", "https://u:p@h1.qvdoor.com/__api/api", false},
      {"h1.qvdoor.com", "http://h1.qvdoor.com/__api/api", false},
      {"h1.qvdoor.com", "https://h1.qvdoor.com/__api/api//", false},
      {"h1.qvdoor.com", "https://h1.qvdoor.com/__api/api#x", false},
      {"h1.qvdoor.com", "https://h2.qvdoor.com/__api/api", false},
      {"h1.qvdoor.com", "https://h1.qvdoor.com/api", false},
      {"h1.evil.com", "https://h1.evil.com/__api/api", false},
      {"xqvdoor.com", "https://xqvdoor.com/__api/api", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trust.isTrusted(door(c.host, c.base)), c.trusted) << c.host << " " << c.base;
  }
}

class NopayDoorListTest : public ::testing::Test {
 protected:
  NopayDoorListTest() { Prefs::resetForTest(); }
  ~NopayDoorListTest() override {
    // Finishes pending work while the list still exists and before the reset, so a late cache
    // write cannot leak into the next test's preferences.
    clock.runUntilIdle();
    Prefs::resetForTest();
  }
  void run(Task<void> task) {
    clock.runUntilIdle();
    // A failed assertion returns from this helper alone, which keeps get() from being called on an
    // unfinished task. On a finished one, get() rethrows whatever the task threw.
    ASSERT_TRUE(task.done());
    task.get();
  }
  static std::vector<std::string> hosts(const std::vector<Door>& doors) {
    std::vector<std::string> out;
    for (const auto& d : doors) out.push_back(d.host);
    return out;
  }
  std::optional<json> cache() {
    Prefs* prefs = Prefs::current();
    const auto text = prefs ? prefs->getString(kNopayDoorsCacheKey) : std::nullopt;
    if (!text) return std::nullopt;
    return json::parse(*text);
  }

  // Declared before the list, so it is constructed first and destroyed last, and the list has a
  // scheduler for its whole life.
  ScopedFakeScheduler clock;
  NopayDoorList list{kDomains, kLabels};
  // Base64 of 32 bytes, the length of a SHA-256 digest, so it has the form of a real pin without
  // belonging to a key.
  const std::string pin = base64Encode(std::string(32, 'k'));
};

TEST_F(NopayDoorListTest, AFreshInstallHasOnlyTheFallbackHosts) {
  run(list.load());
  EXPECT_TRUE(list.doors().empty());
  // Labels form the outer loop and domains the inner one: gate under both domains, then porta
  // under both.
  EXPECT_EQ(hosts(list.fallbackDoors()),
            (std::vector<std::string>{"gate.qvdoor.com", "gate.qvdoor.net", "porta.qvdoor.com",
                                      "porta.qvdoor.net"}));
  EXPECT_EQ(list.pins().length(), 0u);
}

TEST_F(NopayDoorListTest, BuiltInHostsAreTrimmedAndLowerCasedButNotCompacted) {
  // " PORTA" becomes "porta", while "ga te" keeps its inner space, is no valid label and is
  // dropped instead of turning into "gate".
  NopayDoorList spaced{kDomains, {"ga te", " PORTA"}};
  run(spaced.load());
  EXPECT_EQ(hosts(spaced.fallbackDoors()),
            (std::vector<std::string>{"porta.qvdoor.com", "porta.qvdoor.net"}));
}

TEST_F(NopayDoorListTest, ServerDoorsComeFirstWithoutRepeatsAndCarryTheirPins) {
  run(list.load());
  run(list.update({door("s1.qvdoor.com", "https://s1.qvdoor.com/__api/api", pin),
                   door("bad.evil.com", "https://bad.evil.com/__api/api", pin),
                   door("gate.qvdoor.com", "https://gate.qvdoor.com/__api/api"),
                   door("s2.qvdoor.com", "https://s2.qvdoor.com/__api/api", "not-a-pin")},
                  NopayDoorsScope::all));
  // Quotes, commas and blanks separate the hosts. s1 is already a server door and t2 is untrusted,
  // so t1 alone is added, after the server doors. The built-in hosts close the list under
  // qvdoor.com, where gate is a repeat and porta is new.
  list.updateFromTxt("\"s1.qvdoor.com, t1.qvdoor.net\" t2.evil.com");
  EXPECT_EQ(hosts(list.doors()),
            (std::vector<std::string>{"s1.qvdoor.com", "gate.qvdoor.com", "s2.qvdoor.com",
                                      "t1.qvdoor.net", "porta.qvdoor.com"}));
  EXPECT_EQ(list.scope(), NopayDoorsScope::all);
  EXPECT_TRUE(list.pins().hasPin("S1.qvdoor.com"));
  // A pin that matches no key still keeps its host off the ordinary client.
  EXPECT_EQ(list.pins().pinFor("s2.qvdoor.com"), "not-a-pin");
  EXPECT_FALSE(list.pins().hasPin("bad.evil.com"));  // untrusted door
  EXPECT_EQ(list.pins().length(), 2u);
}

TEST_F(NopayDoorListTest, AStartWithoutDoorsEmptiesDoorsPinsAndFallbacks) {
  run(list.update({door("s1.qvdoor.com", "https://s1.qvdoor.com/__api/api", pin)},
                  NopayDoorsScope::nopay));
  EXPECT_EQ(list.pins().length(), 1u);
  // An empty answer from the server differs from having no answer yet: it also clears the built-in
  // fallbacks that a fresh install offers.
  run(list.update({}, NopayDoorsScope::nopay));
  EXPECT_TRUE(list.doors().empty());
  EXPECT_TRUE(list.fallbackDoors().empty());
  EXPECT_EQ(list.pins().length(), 0u);
}

TEST_F(NopayDoorListTest, TheCacheReadsBackInANewList) {
  run(list.update({door("s1.qvdoor.com", "https://s1.qvdoor.com/__api/api", pin)},
                  NopayDoorsScope::all));
  list.updateFromTxt("t1.qvdoor.com");
  run(list.persisted());
  const auto written = cache();
  ASSERT_TRUE(written);
  const std::string raw = *Prefs::current()->getString(kNopayDoorsCacheKey);
  std::vector<std::string> keys;
  // The plain json type sorts its keys, so the ordered type is needed to see the order in which
  // they were written.
  const auto ordered = nlohmann::ordered_json::parse(raw);
  for (const auto& [k, v] : ordered.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"saved_at", "ttl_s", "scope", "doors", "txt", "txt_at"}));
  EXPECT_EQ((*written)["txt"], json({"t1.qvdoor.com"}));

  NopayDoorList again(kDomains, kLabels);
  run(again.load());
  EXPECT_EQ(hosts(again.doors()), hosts(list.doors()));
  EXPECT_EQ(again.scope(), NopayDoorsScope::all);
  EXPECT_TRUE(again.pins().hasPin("s1.qvdoor.com"));
  EXPECT_FALSE(again.txtIsStale());
}

TEST_F(NopayDoorListTest, ABadCacheReadsAsNoServerDoors) {
  // The first and third texts hold a usable door beside a field of the wrong type, and the second
  // a door without a base. One bad field discards the server doors instead of being skipped.
  for (
      const char* text : {
          R"({"scope": 5, "doors": [{"host": "s1.qvdoor.com", "base": "https://s1.qvdoor.com/__api/api"}]})",
          R"({"doors": [{"host": "s1.qvdoor.com"}]})",
          R"({"ttl_s": "x", "doors": [{"host": "s1.qvdoor.com", "base": "https://s1.qvdoor.com/__api/api"}]})",
          "not json",
      }) {
    Prefs::resetForTest({{kNopayDoorsCacheKey, std::string(text)}});
    NopayDoorList fresh(kDomains, kLabels);
    run(fresh.load());
    EXPECT_FALSE(fresh.serverGaveDoors()) << text;
  }
}

TEST_F(NopayDoorListTest, TwoQuickTxtUpdatesLeaveTheSecondOnDisk) {
  run(list.update({door("s1.qvdoor.com", "https://s1.qvdoor.com/__api/api")},
                  NopayDoorsScope::nopay));
  list.updateFromTxt("t1.qvdoor.com");
  // Issued while the first write may still be pending; the writes must land in call order, or the
  // older TXT would stay on disk.
  list.updateFromTxt("t2.qvdoor.com");
  run(list.persisted());
  EXPECT_EQ((*cache())["txt"], json({"t2.qvdoor.com"}));
}

TEST_F(NopayDoorListTest, TxtStaleness) {
  // A list that has had no TXT counts as stale. After an update it stays fresh through 3599
  // seconds and turns stale at 3600.
  EXPECT_TRUE(list.txtIsStale());
  list.updateFromTxt("t1.qvdoor.com");
  clock.jumpWallClock(std::chrono::seconds(3599));
  EXPECT_FALSE(list.txtIsStale());
  clock.jumpWallClock(std::chrono::seconds(1));
  EXPECT_TRUE(list.txtIsStale());
}

// A TXT lookup that answers with the text it is given, or fails.
class ScriptedTxt : public NopayTxtLookup {
 public:
  std::optional<std::string> text;
  bool fail = false;
  int asked = 0;
  Task<std::optional<std::string>> lookup() override {
    // Counted before the possible throw, so failed lookups show up in the total too.
    ++asked;
    if (fail) throw std::runtime_error("resolvers down");
    co_return text;
  }
};

TEST_F(NopayDoorListTest, DnsRefreshRunsOnlyForServerDoorsWithAStaleTxtAndKeepsDoorsOnFailure) {
  ScriptedTxt txt;
  txt.text = "\"t1.qvdoor.com\"";
  run(list.refreshFromDns(txt));
  EXPECT_EQ(txt.asked, 0);  // the server gave no doors

  run(list.update({door("s1.qvdoor.com", "https://s1.qvdoor.com/__api/api")},
                  NopayDoorsScope::nopay));
  run(list.refreshFromDns(txt));
  const std::vector<std::string> withTxt = {"s1.qvdoor.com", "t1.qvdoor.com", "gate.qvdoor.com",
                                            "porta.qvdoor.com"};
  EXPECT_EQ(hosts(list.doors()), withTxt);
  run(list.refreshFromDns(txt));
  EXPECT_EQ(txt.asked, 1);  // still fresh

  // The TXT is stale again, so the second lookup runs. Its one host is untrusted, which neither
  // replaces the old TXT hosts nor renews their age. The next refresh therefore asks a third time
  // at once, and its exception stays inside refreshFromDns(), since run() would rethrow it.
  clock.jumpWallClock(std::chrono::seconds(3600));
  txt.text = "x.evil.org";
  run(list.refreshFromDns(txt));
  txt.fail = true;
  run(list.refreshFromDns(txt));
  EXPECT_EQ(txt.asked, 3);
  EXPECT_EQ(hosts(list.doors()), withTxt);
  EXPECT_TRUE(list.txtIsStale());
}

TEST_F(NopayDoorListTest, ParseTxt) {
  EXPECT_EQ(hosts(list.parseTxt("\"H1.qvdoor.com, h2.qvdoor.com\"")),
            (std::vector<std::string>{"h1.qvdoor.com", "h2.qvdoor.com"}));
  // Empty pieces, tabs and line breaks are skipped, and the trust rule applies to each host, which
  // drops x.evil.org and api.qvdoor.net.
  EXPECT_EQ(hosts(list.parseTxt(",,\t h1.qvdoor.net\n\"x.evil.org\" api.qvdoor.net ")),
            (std::vector<std::string>{"h1.qvdoor.net"}));
  EXPECT_TRUE(list.parseTxt("").empty());
}

}  // namespace
}  // namespace quelvo
