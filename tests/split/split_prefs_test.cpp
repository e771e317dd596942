// The device-local split values: written to the plain key and then to the owner's key, read only
// from the owner's own key while signed in.
#include "services/split_routing/split_prefs.h"

#include <functional>

#include "services/split_routing/stored_json.h"
#include "split_fixture.h"

namespace quelvo::testing {
namespace {

using Json = nlohmann::ordered_json;

// Holds every write until the test lets it through, and notes the keys in write order.
class HeldPrefsBackend : public InMemoryPrefsBackend {
 public:
  // The value reaches the in-memory store at once, but the returned task stays open until
  // release(). A writer that awaits its first write therefore stops there, which makes the order
  // of its writes visible.
  Task<bool> setValue(std::string type, std::string fullKey, PrefValue value) override {
    written.push_back(fullKey);
    (void)InMemoryPrefsBackend::setValue(std::move(type), std::move(fullKey), std::move(value));
    held.emplace_back();
    return held.back().future();
  }
  // Completes the writes held at this moment. One that starts afterwards needs another call, so
  // the test below releases once for each key.
  void release() {
    for (auto& h : held) h.complete(true);
  }
  std::vector<std::string> written;
  std::vector<Completer<bool>> held;
};

const char* const kConfigA =
    R"({"revision":1,"entry_service_id":"11","others":"direct","presets":[],"rules":[]})";

class SplitPrefsTest : public SplitTest {};

TEST_F(SplitPrefsTest, EachWriterWritesThePlainKeyFirstThenTheTrimmedOwnersKey) {
  // Wraps the four writers in one signature, so the same order and trimming are checked for each.
  struct Case {
    const char* base;
    std::function<Task<bool>(Prefs&, std::string)> write;
  };
  const Case cases[] = {
      {"split_tunnel_per_device_only",
       [](Prefs& p, std::string o) { return setSplitTunnelPerDeviceOnly(p, o, true); }},
      {"split_tunnel_local_location_config",
       [](Prefs& p, std::string o) {
         return writeLocalLocationSplitConfig(p, o, LocationSplitConfig{});
       }},
      {"split_tunnel_local_relay_rules",
       [](Prefs& p, std::string o) { return writeLocalRelayRulesRaw(p, o, "[]"); }},
      {"split_tunnel_local_free_split_rules",
       [](Prefs& p, std::string o) {
         return writeLocalFreeSplitRules(p, o, {Json{{"a", 1}}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    auto backend = std::make_shared<HeldPrefsBackend>();
    PrefsBackend::install(backend);
    // Closing the open preferences makes the next prefs() open on the backend just installed; each
    // case starts with its own record of writes.
    Prefs::closeForTest();
    Prefs& store = prefs();
    // The spaces around the owner are deliberate: the key must end in ":abc".
    auto write = c.write(store, " abc ");
    // Lets the writer run as far as it can, which is up to the held plain write; a second key here
    // would mean it did not wait.
    settle();
    // The owner's key waits for the plain one.
    EXPECT_EQ(backend->written, std::vector<std::string>{std::string("flutter.") + c.base});
    backend->release();
    // The second write begins only after the first is let through, so wait for it to appear before
    // releasing again.
    ASSERT_TRUE(until([&] { return backend->written.size() == 2; }));
    backend->release();
    EXPECT_TRUE(result(write));
    EXPECT_EQ(backend->written.back(), std::string("flutter.") + c.base + ":abc");

    // An empty owner writes the plain key once.
    backend->written.clear();
    // An owner of spaces trims to nothing, so there is a single write and one release is enough.
    auto once = c.write(store, "  ");
    backend->release();
    EXPECT_TRUE(result(once));
    EXPECT_EQ(backend->written, std::vector<std::string>{std::string("flutter.") + c.base});
  }
}

TEST_F(SplitPrefsTest, ASecondAccountReadsNothingTheFirstOneWrote) {
  Prefs& store = prefs();
  // Each write for alice also fills the plain key. The reads for bob below thus find a plain value
  // on the device and must still return nothing.
  ASSERT_TRUE(result(setSplitTunnelPerDeviceOnly(store, "alice", true)));
  ASSERT_TRUE(result(writeLocalLocationSplitConfig(
      store, "alice", LocationSplitConfig::fromJson(Json::parse(kConfigA)))));
  ASSERT_TRUE(result(writeLocalRelayRulesRaw(store, "alice", "[{\"id\":\"local_1\"}]")));
  ASSERT_TRUE(result(writeLocalFreeSplitRules(store, "alice", {Json{{"a", 1}}})));

  EXPECT_TRUE(isSplitTunnelPerDeviceOnly(store, "alice"));
  EXPECT_EQ(readLocalLocationSplitConfig(store, "alice")->entryServiceId, "11");

  EXPECT_FALSE(isSplitTunnelPerDeviceOnly(store, "bob"));
  EXPECT_FALSE(readLocalLocationSplitConfig(store, "bob"));
  EXPECT_FALSE(readLocalRelayRulesRaw(store, "bob"));
  EXPECT_FALSE(readLocalFreeSplitRules(store, "bob"));

  // Signed out, the plain key holds what was written last on this device.
  EXPECT_TRUE(isSplitTunnelPerDeviceOnly(store, ""));
  EXPECT_EQ(readLocalLocationSplitConfig(store, "")->entryServiceId, "11");
  EXPECT_EQ(readLocalRelayRulesRaw(store, ""), "[{\"id\":\"local_1\"}]");
  EXPECT_EQ(readLocalFreeSplitRules(store, "")->size(), 1u);
}

TEST_F(SplitPrefsTest, StoredTextsReadByTheirOwnRules) {
  struct Case {
    const char* name;
    PrefsEntries stored;
    std::optional<int64_t> configRevision;  // nothing: no configuration
    // The relay text comes back undecoded, so a stored empty text is "" and only a missing key
    // gives nothing.
    std::optional<std::string> relayRaw;
    std::optional<size_t> freeRules;  // nothing: no list
  };
  // Balanced and therefore valid JSON, 200 levels deep: only the depth limit can reject it.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // Entries go straight into the store, bypassing the writers, so the rows can hold texts those
  // would not produce. In the row with the owner's own values, [1, {"a": 1}] yields one rule
  // because the number is skipped. "[]" yields a list of size 0, while broken or mistyped text
  // yields no list.
  const Case cases[] = {
      {"nothing stored", {}, std::nullopt, std::nullopt, std::nullopt},
      {"an owner's empty texts do not fall back to the plain key",
       {{"split_tunnel_local_location_config", std::string(kConfigA)},
        {"split_tunnel_local_location_config:abc", std::string()},
        {"split_tunnel_local_relay_rules", std::string("[1]")},
        {"split_tunnel_local_relay_rules:abc", std::string()},
        {"split_tunnel_local_free_split_rules", std::string("[{}]")},
        {"split_tunnel_local_free_split_rules:abc", std::string()}},
       std::nullopt,
       "",
       std::nullopt},
      {"the owner's own values",
       {{"split_tunnel_local_location_config:abc", std::string(kConfigA)},
        {"split_tunnel_local_relay_rules:abc", std::string("not decoded")},
        {"split_tunnel_local_free_split_rules:abc", std::string(R"([1, {"a": 1}])")}},
       1,
       "not decoded",
       1},
      {"an empty list stays a list",
       {{"split_tunnel_local_free_split_rules:abc", std::string("[]")}},
       std::nullopt,
       std::nullopt,
       0},
      {"a list is no configuration and an object no rule list",
       {{"split_tunnel_local_location_config:abc", std::string("[]")},
        {"split_tunnel_local_free_split_rules:abc", std::string(R"({"a": 1})")}},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"not JSON",
       {{"split_tunnel_local_location_config:abc", std::string("{")},
        {"split_tunnel_local_free_split_rules:abc", std::string("[1,")}},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"a record that does not read",
       {{"split_tunnel_local_location_config:abc", std::string(R"({"rules":[1]})")}},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"nested beyond any record",
       {{"split_tunnel_local_free_split_rules:abc", deep}},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"a value of another type",
       {{"split_tunnel_local_location_config:abc", true}},
       std::nullopt,
       std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the whole store with this row's entries, so nothing carries over from the row
    // before.
    Prefs::resetForTest(c.stored);
    Prefs& store = prefs();
    const auto config = readLocalLocationSplitConfig(store, "abc");
    // The revision stands in for the whole configuration: 1 when kConfigA was read, nothing when
    // no configuration came back.
    EXPECT_EQ(config ? std::optional<int64_t>(config->revision) : std::nullopt, c.configRevision);
    EXPECT_EQ(readLocalRelayRulesRaw(store, "abc"), c.relayRaw);
    const auto rules = readLocalFreeSplitRules(store, "abc");
    EXPECT_EQ(rules ? std::optional<size_t>(rules->size()) : std::nullopt, c.freeRules);
    if (rules && !rules->empty()) {
      // The size alone would not show which element of [1, {"a": 1}] was kept.
      EXPECT_EQ((*rules)[0], Json({{"a", 1}}));
    }
  }
}

}  // namespace
}  // namespace quelvo::testing

namespace quelvo {
namespace {

TEST(StoredJson, NestingIsCountedOutsideStringsOnly) {
  struct Case {
    std::string text;
    bool deeper;
  };
  // Opens exactly as many levels as are allowed, so one more bracket crosses the limit.
  const std::string limit(kStoredJsonMaxDepth, '[');
  // The first two rows sit on either side of the limit. In the next two the brackets are inside a
  // string, and the escaped quote does not end it. In the fifth the backslash is itself escaped,
  // so the quote closes the string and the 100 braces count. The last row is not valid JSON: the
  // scan measures depth only and leaves validity to the decoder.
  const Case cases[] = {
      {limit + std::string(kStoredJsonMaxDepth, ']'), false},
      {limit + "[" + std::string(kStoredJsonMaxDepth + 1, ']'), true},
      {R"([")" + std::string(100, '[') + R"("])", false},
      {R"(["\"", ")" + std::string(100, '{') + R"("])", false},
      {R"(["\\")" + std::string(100, '{'), true},
      {"]]]" + limit, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storedJsonNestsDeeperThan(c.text, kStoredJsonMaxDepth), c.deeper)
        << c.text.substr(0, 60);
  }
  // Brackets inside a string must not make a shallow text fail to decode, while an unfinished list
  // gives an empty result.
  EXPECT_TRUE(decodeStoredJson(R"(["[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])"));
  EXPECT_FALSE(decodeStoredJson("[1,"));
}

}  // namespace
}  // namespace quelvo
