/*
 * Checks the cache of service configurations, which lives in memory and is mirrored to one JSON
 * file in the support folder. The fixture's helpers run each operation to its end with an owner
 * check that agrees; tests that need an operation half done call the cache directly and run the
 * scheduler later. Dropping memory forces the next read to go to the file, which separates what
 * was stored from what was merely remembered. Faults injected into the file replacement cover the
 * failing writes.
 */
#include <sys/stat.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "foundation/files.h"
#include "stores_fixture.h"

namespace quelvo::testing {
namespace {

using Cache = ServiceConfigurationCache;

class ConfigurationCacheTest : public StoresTest {
 protected:
  void put(const std::string& owner, const ActiveServicePtr& s,
           const std::string& protocol = "vless", bool qr = false) {
    finish(Cache::put(owner, s, protocol, qr, always()));
  }
  // Null means a miss. With allowStale an entry past its day is returned as well.
  ActiveServicePtr get(const std::string& owner, const ActiveServicePtr& s,
                       const std::string& protocol = "vless", bool qr = false,
                       bool allowStale = false) {
    return result(Cache::get(owner, s, protocol, qr, always(), allowStale));
  }
  // Memory gone: the next operation answers from the file.
  ActiveServicePtr getFromFile(const std::string& owner, const ActiveServicePtr& s,
                               bool qr = false) {
    Cache::dropMemoryForTest();
    return get(owner, s, "vless", qr);
  }
  nlohmann::json file() { return nlohmann::json::parse(dir.read(kServiceConfigurationsFile)); }
};

TEST_F(ConfigurationCacheTest, KeyTextIsCompactAndExact) {
  EXPECT_EQ(Cache::keyText("owner", "42", "v7", "vless", false),
            R"(["owner","42","v7","vless",false])");
  // The quote inside the owner is escaped, so no owner text can run into the next field and form
  // another entry's key.
  EXPECT_EQ(Cache::keyText("o\"", "1", "v", "wireguard", true),
            R"(["o\"","1","v","wireguard",true])");
}

TEST_F(ConfigurationCacheTest, StoredEntryHasExactlyTheFiveMembersAndAPrivateFile) {
  put("acc-1", service("42", "v7", kWireguard));
  const auto j = file();
  ASSERT_EQ(j.size(), 1u);
  const auto& entry = j.at(R"(["acc-1","42","v7","vless",false])");
  std::vector<std::string> members;
  for (auto& [k, v] : entry.items()) members.push_back(k);
  // nlohmann::json iterates its members in sorted order, so this compares the set of names, not
  // their order in the file.
  EXPECT_EQ(members, (std::vector<std::string>{"data", "id", "owner", "saved", "version"}));
  EXPECT_EQ(entry["saved"], "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(entry["data"]["id"], "42");

  struct stat st {};
  ASSERT_EQ(::stat(dir.file(kServiceConfigurationsFile).c_str(), &st), 0);
  // The mask leaves only the permission bits: read and write for the user, nothing for group or
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(dir.exists(std::string(kServiceConfigurationsFile) + ".tmp"));
}

TEST_F(ConfigurationCacheTest, RequestWithoutQrFindsAnEntryStoredWithIt) {
  auto s = service("42", "v7", kWireguard);
  // The match works one way: an entry stored with QR serves both requests, while one stored
  // without it is a miss for a QR request.
  put("acc-1", s, "vless", true);
  EXPECT_NE(getFromFile("acc-1", s, false), nullptr);
  EXPECT_NE(getFromFile("acc-1", s, true), nullptr);
  put("acc-1", service("43", "v1"), "vless", false);
  EXPECT_EQ(get("acc-1", service("43", "v1"), "vless", true), nullptr)
      << "a QR request needs the QR entry";
}

TEST_F(ConfigurationCacheTest, FreshnessAtTheDayBoundary) {
  struct Case {
    std::chrono::minutes age;
    bool fresh;
    bool stale;
  };
  // An entry is fresh while younger than 24 h, so exactly 24 h is already stale. A negative age,
  // from a clock set back, counts as fresh.
  const Case cases[] = {
      {std::chrono::hours(23) + std::chrono::minutes(59), true, true},
      {std::chrono::hours(24), false, true},
      {std::chrono::hours(24 * 30), false, true},
      {-std::chrono::hours(2), true, true},  // a "saved" in the future
  };
  for (const auto& c : cases) {
    ServiceConfigurationCache::resetForTest();
    // Gives each case the same starting time, since the previous one moved the wall clock.
    clock.setWallClock(WallTime(std::chrono::hours(24 * 20000)));
    auto s = service("42", "v7");
    put("acc-1", s);
    clock.jumpWallClock(c.age);
    EXPECT_EQ(get("acc-1", s) != nullptr, c.fresh) << c.age.count();
    // Must still find the entry after the call above, so a miss for age may not delete it.
    EXPECT_EQ(get("acc-1", s, "vless", false, true) != nullptr, c.stale) << c.age.count();
  }
}

TEST_F(ConfigurationCacheTest, ThirtyThirdKeyEvictsTheOldestWhileAReplacedKeyKeepsItsPlace) {
  // Fills the cache to its limit of 32 keys. Storing 0 again keeps its first place, so key 32
  // pushes out 0, the entry just renewed, and 1 becomes the oldest.
  for (int i = 0; i < 32; ++i) put("acc-1", service(std::to_string(i)));
  put("acc-1", service("0"));  // replaced: stays first
  auto keys = Cache::keysInMemory();
  ASSERT_EQ(keys.size(), 32u);
  EXPECT_EQ(keys.front(), Cache::keyText("acc-1", "0", "v1", "vless", false));
  put("acc-1", service("32"));
  keys = Cache::keysInMemory();
  ASSERT_EQ(keys.size(), 32u);
  EXPECT_EQ(keys.front(), Cache::keyText("acc-1", "1", "v1", "vless", false));
  EXPECT_EQ(keys.back(), Cache::keyText("acc-1", "32", "v1", "vless", false));
  EXPECT_EQ(file().size(), 32u);
}

TEST_F(ConfigurationCacheTest, ByteLimitEvictsOldestEntries) {
  // Two entries of this size fit under the byte limit and three do not, so storing 2 evicts 0 and
  // leaves 1 as the oldest.
  const std::string big(800'000, 'x');
  for (int i = 0; i < 3; ++i) put("acc-1", service(std::to_string(i), "v1", {{"label", big}}));
  EXPECT_LE(dir.read(kServiceConfigurationsFile).size(), kServiceConfigurationsMaxBytes);
  const auto keys = Cache::keysInMemory();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.front(), Cache::keyText("acc-1", "1", "v1", "vless", false));
}

TEST_F(ConfigurationCacheTest, UnusableFilesReadAsAnEmptyCache) {
  auto s = service("42", "v7");
  put("acc-1", s);
  const std::string good = dir.read(kServiceConfigurationsFile);
  std::string padded = good;
  // The spaces go in before the closing brace, so the text remains valid JSON and only its size
  // decides. Exactly the limit is still read; one byte more is not.
  padded.insert(padded.size() - 1,
                std::string(kServiceConfigurationsMaxBytes + 1 - good.size(), ' '));
  ASSERT_EQ(padded.size(), kServiceConfigurationsMaxBytes + 1);
  std::string atLimit = good;
  atLimit.insert(atLimit.size() - 1,
                 std::string(kServiceConfigurationsMaxBytes - good.size(), ' '));
  struct Case {
    std::string text;
    bool hit;
  };
  // Besides the size cases, the misses are an array at the top, text cut off in the middle, deeply
  // nested arrays, and the right key with text in place of an entry.
  const Case cases[] = {
      {good, true},
      {atLimit, true},
      {padded, false},
      {"[1,2]", false},
      {"{\"k\":", false},
      {std::string(100, '[') + std::string(100, ']'), false},
      {R"({"[\"acc-1\",\"42\",\"v7\",\"vless\",false]":"text"})", false},
  };
  for (const auto& c : cases) {
    // Writes behind the cache's back; getFromFile then drops memory so that this text is what gets
    // read.
    dir.write(kServiceConfigurationsFile, c.text);
    EXPECT_EQ(getFromFile("acc-1", s) != nullptr, c.hit) << c.text.substr(0, 40);
  }
}

TEST_F(ConfigurationCacheTest, NewVersionDropsTheOwnersOlderVersionsOnly) {
  put("acc-1", service("42", "v1"), "vless");
  put("acc-1", service("42", "v1"), "wireguard");
  put("acc-2", service("42", "v1"), "vless");
  // Storing v2 under vless also removes the v1 entry under wireguard: old versions go for all
  // protocols of that owner and service. The entry of acc-2 stays.
  put("acc-1", service("42", "v2"), "vless");
  EXPECT_EQ(Cache::keysInMemory(),
            (std::vector<std::string>{Cache::keyText("acc-2", "42", "v1", "vless", false),
                                      Cache::keyText("acc-1", "42", "v2", "vless", false)}));
}

TEST_F(ConfigurationCacheTest, ReconcileAndInvalidate) {
  put("acc-1", service("1", "v1"));
  put("acc-1", service("2", "v1"));
  put("acc-1", service("3", "v1"));
  put("acc-2", service("4", "v1"));
  // 1 kept, 2 moved to v2, 3 no longer listed; another owner's entry stays.
  finish(Cache::reconcile("acc-1", {service("1", "v1"), service("2", "v2")}, always()));
  EXPECT_EQ(Cache::keysInMemory(),
            (std::vector<std::string>{Cache::keyText("acc-1", "1", "v1", "vless", false),
                                      Cache::keyText("acc-2", "4", "v1", "vless", false)}));
  put("acc-2", service("1", "v1"));
  // Takes no owner, so service 1 disappears for both accounts.
  finish(Cache::invalidate("1", always()));
  EXPECT_EQ(Cache::keysInMemory(),
            (std::vector<std::string>{Cache::keyText("acc-2", "4", "v1", "vless", false)}));
  // Read back from the file, which shows that the removal was written without losing the remaining
  // entry.
  EXPECT_EQ(getFromFile("acc-2", service("4", "v1")) != nullptr, true);
  EXPECT_EQ(file().size(), 1u);
}

TEST_F(ConfigurationCacheTest, ClearChangesMemoryBeforeItsFileStep) {
  auto s = service("42", "v7");
  put("acc-1", s);
  Task<void> cleared = Cache::clear();
  // Checked before the scheduler runs: nobody may see the old entries while the file step is still
  // waiting.
  EXPECT_TRUE(Cache::keysInMemory().empty());
  EXPECT_EQ(get("acc-1", s), nullptr);
  finish(cleared);
  // Clearing writes an empty object; it does not delete the file.
  EXPECT_EQ(dir.read(kServiceConfigurationsFile), "{}");
  EXPECT_EQ(getFromFile("acc-1", s), nullptr);
}

TEST_F(ConfigurationCacheTest, ClearDuringAPutBetweenWriteAndRenameLeavesNoFile) {
  auto s = service("42", "v7");
  int renames = 0;
  // The first write is between its write and its rename when the clear comes; the clear's own
  // write then fails, so only the put's own clean-up keeps the entry from coming back.
  AtomicReplaceFaultScope fault([&](const std::string&) -> Status {
    if (++renames == 1) {
      // Starts the clear inside the put's replacement. Returning success afterwards lets the put's
      // rename go ahead, so its entry does reach the file for a moment.
      spawn(Cache::clear(), "clear");
      return {};
    }
    return Error{EIO, "disk full"};
  });
  finish(Cache::put("acc-1", s, "vless", false, always()));
  clock.runUntilIdle();
  // One replacement from the put and one from the clear. The put's clean-up removes the file
  // without attempting a third.
  EXPECT_EQ(renames, 2);
  EXPECT_FALSE(dir.exists(kServiceConfigurationsFile));
  EXPECT_FALSE(dir.exists(std::string(kServiceConfigurationsFile) + ".tmp"));
  EXPECT_EQ(get("acc-1", s), nullptr);
  ServiceConfigurationCache::resetForTest();  // the next launch
  EXPECT_EQ(get("acc-1", s), nullptr);
}

TEST_F(ConfigurationCacheTest, AFailedInvalidationWriteNeverBringsTheEntryBack) {
  auto s = service("42", "v7");
  put("acc-1", s);
  put("acc-1", service("43", "v1"));
  {
    // The fault ends with this block, so only the invalidation's write fails. finish would pass on
    // an exception, so the failed write must not surface as one.
    AtomicReplaceFaultScope fault([](const std::string&) -> Status {
      return Error{EIO, "disk full"};
    });
    finish(Cache::invalidate("42", always()));
  }
  EXPECT_EQ(get("acc-1", s), nullptr);
  EXPECT_NE(dir.read(kServiceConfigurationsFile).find("\"42\""), std::string::npos)
      << "the old file stays";
  // The old file still holds 42, and reading it would undo the invalidation. The distrust
  // therefore has to outlast the dropping of memory.
  EXPECT_EQ(getFromFile("acc-1", s), nullptr) << "an untrusted file is not read back";
}

TEST_F(ConfigurationCacheTest, ACallerThatLostItsOwnerStoresNothing) {
  auto s = service("42", "v7");
  bool current = true;
  // The check reads current by reference and the value changes before the scheduler runs, so the
  // put has to ask again later instead of relying on an answer from the time of the call.
  Task<void> putting = Cache::put("acc-1", s, "vless", false, [&] { return current; });
  current = false;
  finish(putting);
  EXPECT_FALSE(dir.exists(kServiceConfigurationsFile));
  EXPECT_EQ(get("acc-1", s), nullptr);
  EXPECT_EQ(result(Cache::get("", s, "vless", false, always())), nullptr) << "no owner, no entry";
}

TEST_F(ConfigurationCacheTest, WithoutASupportFolderNothingIsStoredButClearStillEmptiesMemory) {
  useSupportDir(false);
  auto s = service("42", "v7");
  put("acc-1", s);
  // Without a folder the put ends without an error, and memory does not stand in for the file: the
  // lookup is a miss.
  EXPECT_EQ(get("acc-1", s), nullptr);
  finish(Cache::clear());
  EXPECT_TRUE(Cache::keysInMemory().empty());
}

}  // namespace
}  // namespace quelvo::testing
