/*
 * Follows a profile from a server envelope through KestrixProfileCache to its file and back, then
 * covers invalidation, canary marks and the old cache location. The helpers build a valid
 * envelope, and tests change one part of it at a time. Revisions live in memory and files on disk,
 * so several tests check the revision before the scheduler runs and the folder afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/json_util.h"
#include "kestrix/kestrix_fixture.h"
#include "services/my_vpn/kestrix/kestrix_errors.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;
using std::chrono::hours;

// Relative to the temporary folder, and below the "cache" directory the fixture configures.
const std::string kCacheDir = "cache/kestrix_profile_cache/";

// The offset and microseconds in the expiry, and the stray spaces and trailing words in the host
// key, are there to be normalised.
json payload() {
  return {{"device_id", "0123456789abcdef0123456789abcdef"},
          {"expires_at", "2026-02-01T10:00:00.123456+02:00"},
          {"credential", {{"key_id", "k1"}}},
          {"endpoint",
           {{"host", "n1.example"},
            {"ipv6", "2001:db8::1"},
            {"host_key", "  ssh-ed25519   AAAAC3Nz  node key "}}},
          {"routing_sha256", "ab12"}};
}

// The outer key id differs from the "k1" inside the payload, so a test can tell which of the two a
// profile takes.
std::string envelope(const json& body) {
  return json{{"schema_version", 1},
              {"key_id", "kestrix-placeholder"},
              {"payload", base64Encode(body.dump())},
              {"signature", base64Encode(std::string(64, 's'))}}
      .dump();
}

KestrixCachedProfile profileFor(const std::string& serviceId, const json& body = payload()) {
  auto profile = KestrixCachedProfile::fromEnvelope(envelope(body), "owner-1", serviceId);
  EXPECT_TRUE(profile.has_value());
  return *profile;
}

std::vector<std::string> namesIn(const std::string& path) {
  std::vector<std::string> names;
  // Directory iteration has no defined order, so the names are sorted for comparison.
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string utcNowMinus(std::chrono::seconds ago) { return isoUtc(scheduler().wallNow() - ago); }

using ProfileCache = KestrixTest;

TEST_F(ProfileCache, StoresAServiceUnderItsKeyWithUtcTimes) {
  finish(KestrixProfileCache::store(profileFor("42")));
  const std::string file = kCacheDir + "profile_42.json";
  ASSERT_TRUE(dir.exists(file));
  struct stat info {};
  ASSERT_EQ(::stat(dir.file(file).c_str(), &info), 0);
  // The mask drops the file-type bits; what is left means only the owner can read and write the
  // file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const std::string text = dir.read(file);
  const auto stored = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(stored.dump(), text);
  std::vector<std::string> keys;
  for (const auto& item : stored.items()) keys.push_back(item.key());
  // ordered_json retains the order in the file, so this checks the sequence of the keys as well as
  // their presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "service_id", "owner", "key_id",
                                            "device_id", "envelope", "expires_at", "stored_at",
                                            "host", "ipv6", "host_key", "routing_sha256"}));
  EXPECT_EQ(stored["schema_version"], 1);
  // 10:00 at +02:00 becomes 08:00 UTC, with the six fraction digits preserved.
  EXPECT_EQ(stored["expires_at"], "2026-02-01T08:00:00.123456Z");
  EXPECT_EQ(stored["stored_at"], "2026-01-01T00:00:00.000Z");
  // Runs of spaces shrink to one and everything after the second word is dropped, so only the key
  // type and the key remain.
  EXPECT_EQ(stored["host_key"], "ssh-ed25519 AAAAC3Nz");

  const auto loaded = KestrixProfileCache::load("42");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->owner, "owner-1");
  EXPECT_EQ(loaded->keyId, "k1");
  EXPECT_EQ(loaded->deviceId, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(loaded->envelope, envelope(payload()));
  // isoUtc prints milliseconds, so the .123456 kept in the file shows here as .123.
  EXPECT_EQ(isoUtc(loaded->expiresAt), "2026-02-01T08:00:00.123Z");
  EXPECT_EQ(loaded->storedAt, scheduler().wallNow());
  EXPECT_EQ(loaded->host, "n1.example");
  EXPECT_EQ(loaded->ipv6, "2001:db8::1");
  EXPECT_EQ(loaded->routingSha256, "ab12");
  EXPECT_EQ(KestrixProfileCache::load("43"), std::nullopt);
  // The offline copy is a separate file, which store does not write.
  EXPECT_EQ(KestrixProfileCache::loadOffline("42"), std::nullopt);

  // An id that shares the file name is told apart by the stored id.
  finish(KestrixProfileCache::store(profileFor("free:7")));
  // The colon turns into an underscore, so "free:7" and "free_7" lead to the same file. Only the
  // service_id inside it keeps the second from loading the first one's profile.
  EXPECT_TRUE(dir.exists(kCacheDir + "profile_free_7.json"));
  EXPECT_TRUE(KestrixProfileCache::load("free:7"));
  EXPECT_EQ(KestrixProfileCache::load("free_7"), std::nullopt);
}

// A file that does not fit the expected form counts as a cache miss: load returns nothing and does
// not throw. That covers another schema version, a missing or mistyped member and text that is not
// JSON.
TEST_F(ProfileCache, FilesOfAnotherFormReadAsNothing) {
  const auto good = profileFor("42").toJson();
  // Works on a copy, so that each case differs from the good document in one member.
  auto without = [&](const char* key) {
    auto copy = good;
    copy.erase(key);
    return copy.dump();
  };
  auto with = [&](const char* key, nlohmann::ordered_json value) {
    auto copy = good;
    copy[key] = std::move(value);
    return copy.dump();
  };
  const std::string cases[] = {
      with("schema_version", 2),
      without("host"),
      with("ipv6", nullptr),
      with("stored_at", "soon"),
      with("expires_at", 1700),
      "not json",
      "[1]",
      "",
  };
  for (const auto& text : cases) {
    dir.write(kCacheDir + "profile_42.json", text);
    EXPECT_EQ(KestrixProfileCache::load("42"), std::nullopt) << text;
  }
  // The unchanged document loads under the offline name, which shows that the refusals above come
  // from the changes and not from the base.
  dir.write(kCacheDir + "profile_offline_42.json", good.dump());
  EXPECT_TRUE(KestrixProfileCache::loadOffline("42"));
}

TEST_F(ProfileCache, EnvelopesGiveProfilesOnlyWithTheirRequiredParts) {
  auto changed = [](const std::function<void(json&)>& change) {
    json body = payload();
    change(body);
    return envelope(body);
  };
  // The members of the endpoint are optional and read as empty text when absent. One that is
  // present with the wrong type is still refused, as the number for "host" below shows.
  const auto bare = KestrixCachedProfile::fromEnvelope(
      changed([](json& p) { p["endpoint"] = json::object(); }), "o", "1");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->host, "");
  EXPECT_EQ(bare->ipv6, "");
  EXPECT_EQ(bare->hostKey, "");
  EXPECT_EQ(bare->routingSha256, "ab12");
  // A host key needs both a type and a key; a single word counts as none, but the profile itself
  // is still accepted.
  const auto oneWord = KestrixCachedProfile::fromEnvelope(
      changed([](json& p) { p["endpoint"]["host_key"] = "ssh-ed25519"; }), "o", "1");
  ASSERT_TRUE(oneWord);
  EXPECT_EQ(oneWord->hostKey, "");

  // Most of these damage one member of the payload. The last three damage the wrapping instead: a
  // payload that is not base64, one that holds an array, and an envelope that is not JSON.
  const std::string refused[] = {
      changed([](json& p) { p.erase("credential"); }),
      changed([](json& p) { p["credential"]["key_id"] = 5; }),
      changed([](json& p) { p["endpoint"] = "n1"; }),
      changed([](json& p) { p["endpoint"]["host"] = 5; }),
      changed([](json& p) { p["routing_sha256"] = json::array(); }),
      changed([](json& p) { p.erase("device_id"); }),
      changed([](json& p) { p["expires_at"] = "tomorrow"; }),
      json{{"payload", "%%%"}}.dump(),
      json{{"payload", base64Encode("[1]")}}.dump(),
      "not json",
  };
  for (const auto& text : refused)
    EXPECT_EQ(KestrixCachedProfile::fromEnvelope(text, "o", "1"), std::nullopt) << text;
}

// A revision is a pair: the first number counts invalidations of everything, the second those of
// this one service. Code that remembers the pair can tell later whether its profile has been
// invalidated since.
TEST_F(ProfileCache, InvalidateRaisesTheRevisionAtOnceAndRemovesBothCopies) {
  finish(KestrixProfileCache::store(profileFor("42")));
  finish(KestrixProfileCache::store(profileFor("43")));
  dir.write(kCacheDir + "profile_offline_42.json", "{}");
  dir.write(kCacheDir + "canary.json", "{}");

  EXPECT_EQ(KestrixProfileCache::revisionFor("42"), std::make_pair(int64_t{0}, int64_t{0}));
  auto invalidating = KestrixProfileCache::invalidate("42");
  // Checked before the scheduler runs, so the revision has to rise inside the call itself and not
  // when the files go.
  EXPECT_EQ(KestrixProfileCache::revisionFor("42"), std::make_pair(int64_t{0}, int64_t{1}));
  EXPECT_EQ(KestrixProfileCache::revisionFor("43"), std::make_pair(int64_t{0}, int64_t{0}));
  finish(invalidating);
  // The normal and the offline copy of 42 are gone, while the other service and the canary marks
  // stay.
  EXPECT_EQ(namesIn(dir.file(kCacheDir)),
            (std::vector<std::string>{"canary.json", "profile_43.json"}));

  // Not current: nothing happens, not even the revision.
  finish(KestrixProfileCache::invalidate("43", [] { return false; }));
  EXPECT_EQ(KestrixProfileCache::revisionFor("43"), std::make_pair(int64_t{0}, int64_t{0}));
  EXPECT_TRUE(dir.exists(kCacheDir + "profile_43.json"));

  // A store followed at once by an invalidation ends with no file.
  auto storing = KestrixProfileCache::store(profileFor("44"));
  auto dropping = KestrixProfileCache::invalidate("44");
  finish(storing);
  finish(dropping);
  EXPECT_FALSE(dir.exists(kCacheDir + "profile_44.json"));
}

// A store writes a temporary file and then renames it over the target. Ownership must be checked
// between the two, because the rename is the step that destroys the old content.
TEST_F(ProfileCache, AStoreThatLosesOwnershipBeforeTheRenameKeepsTheOldFile) {
  dir.write(kCacheDir + "profile_42.json", "old");
  const std::string folder = dir.file(kCacheDir);
  // Ownership ends once the new text is on disk, beside the target.
  auto noTemporary = [folder] {
    for (const auto& name : namesIn(folder)) {
      if (name.find(".tmp") != std::string::npos) return false;
    }
    return true;
  };
  finish(KestrixProfileCache::store(profileFor("42"), noTemporary));
  EXPECT_EQ(dir.read(kCacheDir + "profile_42.json"), "old");
  // The abandoned temporary file has been removed too.
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"profile_42.json"}));
}

TEST_F(ProfileCache, InvalidateAllKeepsOnlyTheCanaryMarks) {
  finish(KestrixProfileCache::store(profileFor("42")));
  dir.write(kCacheDir + "profile_offline_42.json", "{}");
  // A leftover from an interrupted write. Its name also begins with "profile_", so it is cleared
  // with the rest.
  dir.write(kCacheDir + "profile_free_7.json.3.tmp", "partial");
  dir.write(kCacheDir + "canary.json", "{}");
  // With ownership already lost, the call neither raises the revision nor deletes a file; all four
  // are still there.
  finish(KestrixProfileCache::invalidateAll([] { return false; }));
  EXPECT_EQ(KestrixProfileCache::revisionFor("42").first, 0);
  EXPECT_EQ(namesIn(dir.file(kCacheDir)).size(), 4u);

  auto clearing = KestrixProfileCache::invalidateAll();
  // Only the first number rises, and at once. That alone changes the pair of a service that was
  // never invalidated by name.
  EXPECT_EQ(KestrixProfileCache::revisionFor("42"), std::make_pair(int64_t{1}, int64_t{0}));
  finish(clearing);
  EXPECT_EQ(namesIn(dir.file(kCacheDir)), (std::vector<std::string>{"canary.json"}));

  // Only the entry's own name counts: a folder above it named "profile_..." keeps the marks.
  KestrixProfileCache::setCacheDirForTest(
      [path = dir.file("profile_home")] { return std::optional<std::string>(path); });
  const std::string inHome = "profile_home/kestrix_profile_cache/";
  dir.write(inHome + "canary.json", "{}");
  dir.write(inHome + "profile_42.json", "{}");
  dir.write(inHome + "notes.txt", "");
  finish(KestrixProfileCache::invalidateAll());
  // notes.txt survives as well: files are chosen by the "profile_" prefix, not by sparing
  // canary.json alone.
  EXPECT_EQ(namesIn(dir.file(inHome)), (std::vector<std::string>{"canary.json", "notes.txt"}));
}

// A service marked on is a canary and is probed. One marked off is left alone until its mark is
// more than 12 hours old; at exactly 12 hours it is still not probed. Without a usable mark or
// time the answer is to probe.
TEST_F(ProfileCache, CanaryMarksDecideWhetherAServiceIsProbed) {
  // "onText" holds the text "true", which does not count as on. With a time one hour back it
  // behaves like a fresh off mark, so it is not probed.
  const json marks = {
      {"off11h", {{"on", false}, {"at", utcNowMinus(hours(11))}}},
      {"off12h", {{"on", false}, {"at", utcNowMinus(hours(12))}}},
      {"off13h", {{"on", false}, {"at", utcNowMinus(hours(13))}}},
      {"offGarbled", {{"on", false}, {"at", "not a time"}}},
      {"offNoTime", {{"on", false}}},
      {"on", {{"on", true}, {"at", utcNowMinus(hours(1))}}},
      {"onText", {{"on", "true"}, {"at", utcNowMinus(hours(1))}}},
      {"notAnObject", 5},
  };
  dir.write(kCacheDir + "canary.json", marks.dump());
  struct Case {
    std::string service;
    bool canary;
    bool probe;
  } cases[] = {
      {"off11h", false, false},    {"off12h", false, false},     {"off13h", false, true},
      {"offGarbled", false, true}, {"offNoTime", false, true},   {"on", true, true},
      {"onText", false, false},    {"notAnObject", false, true}, {"unmarked", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KestrixProfileCache::isCanary(c.service), c.canary) << c.service;
    EXPECT_EQ(KestrixProfileCache::shouldProbe(c.service), c.probe) << c.service;
  }

  // An "at" that is there but no text is the caller's to hear of.
  dir.write(kCacheDir + "canary.json", R"({"bad":{"on":false,"at":5}})");
  // A time that is text but unreadable leads to a probe, whereas a number in its place throws.
  EXPECT_THROW(KestrixProfileCache::shouldProbe("bad"), KestrixTypeError);
  dir.write(kCacheDir + "canary.json", "[not an object");
  // A marks file that cannot be parsed counts as having no marks, so the service is probed.
  EXPECT_TRUE(KestrixProfileCache::shouldProbe("bad"));
}

// The limit is 19 digits: nineteen nines pass, while a 1 with nineteen zeros has 20 digits and
// fails. Nineteen nines are more than a signed 64-bit integer can hold, so an accepted id need not
// fit one.
TEST_F(ProfileCache, PersonalServicesAreDecimalIdsWithoutALeadingZero) {
  const std::pair<std::string, bool> cases[] = {
      {"1", true},
      {std::string(19, '9'), true},
      {"0", false},
      {"01", false},
      {"1" + std::string(19, '0'), false},
      {"", false},
      {"free:1", false},
      {"-1", false},
      {"12a", false},
      {" 12", false},
  };
  for (const auto& [id, personal] : cases)
    EXPECT_EQ(KestrixProfileCache::isPersonalService(id), personal) << id;
}

// The first use of the cache starts deleting the folder under the support directory, and load
// returns without waiting for it.
TEST_F(ProfileCache, TheOldLocationIsDeletedOncePerProcess) {
  dir.write("support/kestrix_profile_cache/profile_1.json", "{}");
  EXPECT_EQ(KestrixProfileCache::load("1"), std::nullopt);
  EXPECT_TRUE(dir.exists("support/kestrix_profile_cache"));  // not waited for
  clock.runUntilIdle();
  EXPECT_FALSE(dir.exists("support/kestrix_profile_cache"));

  // The folder is made again to show that a second load in the same process does not repeat the
  // deletion.
  dir.write("support/kestrix_profile_cache/profile_1.json", "{}");
  EXPECT_EQ(KestrixProfileCache::load("1"), std::nullopt);
  clock.runUntilIdle();
  EXPECT_TRUE(dir.exists("support/kestrix_profile_cache"));
}

// When no cache directory is available, storing and invalidating still complete without error, and
// reads find nothing.
TEST_F(ProfileCache, WithoutACacheDirectoryNothingIsTouched) {
  KestrixProfileCache::setCacheDirForTest([] { return std::optional<std::string>(); });
  finish(KestrixProfileCache::store(profileFor("42")));
  finish(KestrixProfileCache::invalidate("42"));
  // The revision is kept in memory, so it rises even though there is no file to remove.
  EXPECT_EQ(KestrixProfileCache::revisionFor("42").second, 1);
  EXPECT_EQ(KestrixProfileCache::load("42"), std::nullopt);
  EXPECT_FALSE(KestrixProfileCache::isCanary("42"));
  // No marks can be read, so the service is treated as unmarked: not a canary, but worth probing.
  EXPECT_TRUE(KestrixProfileCache::shouldProbe("42"));
  EXPECT_FALSE(dir.exists("cache"));
}

}  // namespace
}  // namespace quelvo::testing
