/*
 * Exercises KestrixIdentityStore from entry naming through creation, adoption, rotation and
 * deletion of key pairs. Tests built on the fixture put values straight into the fake keyring's
 * map, start a store task, let the fake scheduler run through result, finish or failureOf, and
 * then inspect the map. A failed check therefore points either at the returned identity or at what
 * was left in the keyring. The last test repeats the basic cycle against libsecret, on a main loop
 * instead of the fake scheduler.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "channels/method_result.h"
#include "desktop/secure_storage_plugin.h"
#include "fakes/secret_service.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/base64.h"
#include "kestrix/kestrix_fixture.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/kestrix/kestrix_errors.h"
#include "services/my_vpn/kestrix/kestrix_install.h"

namespace quelvo::testing {
namespace {

// A valid scope: 64 lower-case hex characters. The naming table shows that 63 characters, or a
// capital among the 64, are refused.
const std::string kScope(64, 'a');
const std::string kAbc = "quelvo.kestrix.device.ed25519.v2.abc";
const std::string kLegacy(kKestrixLegacyIdentityName);

// A stored value of the given seed length.
std::string storedValue(const std::string& keyId, size_t seedBytes, char fill = 'x') {
  // A seedBytes of 32 gives a value the store accepts; the tests use 16, 31 and 33 to get ones it
  // rejects.
  return nlohmann::json{{"key_id", keyId}, {"seed", base64Encode(std::string(seedBytes, fill))}}
      .dump();
}

// Empty text passes too, so the caller checks the length separately.
bool isLowerHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A keyring whose reads wait until the test answers them.
class PausedKeyring : public SecureStorage {
 public:
  std::map<std::string, std::string> entries;
  // One completer per read, in call order, so a test can answer a chosen read by its index.
  std::vector<Completer<std::optional<std::string>>> reads;
  Task<std::optional<std::string>> read(std::string) override {
    reads.emplace_back();
    return reads.back().future();
  }
  // Writes and removals finish at once; only reads can hold a task up.
  Task<void> write(std::string key, std::string value) override {
    entries[key] = std::move(value);
    return readyTask();
  }
  Task<void> remove(std::string key) override {
    entries.erase(key);
    return readyTask();
  }
  Task<bool> isAvailable() override { return readyTask(true); }
};

using IdentityStore = KestrixTest;

// Without a scope the owner is trimmed first. What remains gets its own entry name at 64
// characters but the shared legacy name at 65, when it contains a dot, or when it is empty. With a
// scope the owner goes in as given, so " a.b" keeps both its space and its dot, and a bad scope
// throws instead of falling back.
TEST_F(IdentityStore, EntryNamesFollowOwnerAndScope) {
  const std::string owner64(64, 'z');
  struct Case {
    std::string owner;
    std::optional<std::string> scope;
    std::string name;  // or the error text
  } cases[] = {
      {"abc", {}, kAbc},
      {" abc\t", {}, kAbc},
      {"\u00a0abc\ufeff", {}, kAbc},  // Unicode white space and the byte-order mark
      {"\u00a0a.b", {}, kLegacy},
      {"A-z_09", {}, "quelvo.kestrix.device.ed25519.v2.A-z_09"},
      {owner64, {}, "quelvo.kestrix.device.ed25519.v2." + owner64},
      {owner64 + "z", {}, kLegacy},
      {"a.b", {}, kLegacy},
      {"", {}, kLegacy},
      {"abc", kScope, "quelvo.kestrix.corporate.ed25519.v1.abc." + kScope},
      {" a.b", kScope, "quelvo.kestrix.corporate.ed25519.v1. a.b." + kScope},
      {"abc", std::string(63, 'a'), std::string(kInvalidCorporateIdentityScope)},
      {"abc", std::string(63, 'a') + "A", std::string(kInvalidCorporateIdentityScope)},
      {"abc", "", std::string(kInvalidCorporateIdentityScope)},
  };
  for (const auto& c : cases) {
    // Holds either the name or the error text, so a missing exception shows up as a plain mismatch
    // in the same comparison.
    std::string got;
    try {
      got = KestrixIdentityStore::nameFor(c.owner, c.scope);
    } catch (const KestrixFormatError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.name) << "owner '" << c.owner << "'";
  }
}

TEST_F(IdentityStore, FirstLoadMakesAnIdentityThatLaterLoadsReturn) {
  const KestrixIdentity first = result(KestrixIdentityStore::load("abc"));
  ASSERT_EQ(keyring().count(kAbc), 1u);

  // Compact, "key_id" before "seed".
  const std::string stored = keyring()[kAbc];
  // ordered_json keeps the members in the order of the text. An equal dump therefore proves there
  // is no extra white space, and begin() really is the first member stored.
  const auto value = nlohmann::ordered_json::parse(stored);
  EXPECT_EQ(stored, value.dump());
  ASSERT_EQ(value.size(), 2u);
  EXPECT_EQ(value.begin().key(), "key_id");
  const std::string keyId = value["key_id"];
  const std::string seedText = value["seed"];
  EXPECT_EQ(keyId.size(), 32u);
  EXPECT_TRUE(isLowerHex(keyId));
  // 32 bytes make 11 groups of three, the last one padded, and 11 * 4 = 44 characters.
  EXPECT_EQ(seedText.size(), 44u);
  EXPECT_EQ(first.keyId, keyId);

  // The public key is the SSH wire form of the seed's Ed25519 key.
  const auto seed = base64Decode(seedText);
  ASSERT_TRUE(seed && seed->size() == 32);
  // The cast matters where char is signed: byte 0x80 would otherwise compare as -128 against 128.
  EXPECT_TRUE(std::equal(seed->begin(), seed->end(), first.seed.data(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  // Derives the public key from the seed independently of the store, to compare with the one it
  // published.
  crypto_sign_seed_keypair(pk, sk, first.seed.data());
  ASSERT_EQ(first.publicKey.rfind("ssh-ed25519 ", 0), 0u);
  const std::string body = first.publicKey.substr(12);
  // The wire form is a 4-byte length, 11 bytes of type name, another 4-byte length and the 32-byte
  // key: 51 bytes, which encode to 68 characters without padding.
  EXPECT_EQ(body.size(), 68u);
  const auto wire = base64Decode(body);
  ASSERT_TRUE(wire && wire->size() == 51);
  // The length 19 must be given, because the literal starts with a zero byte and would otherwise
  // become an empty string. The two length fields read 0x0b = 11 and 0x20 = 32.
  EXPECT_EQ(wire->substr(0, 19), std::string("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19));
  EXPECT_EQ(wire->substr(19), std::string(reinterpret_cast<char*>(pk), sizeof pk));

  // The same key id and a single entry show that this load read the stored value rather than
  // making another.
  const KestrixIdentity second = result(KestrixIdentityStore::load("abc"));
  EXPECT_EQ(second.keyId, first.keyId);
  EXPECT_EQ(second.publicKey, first.publicKey);
  EXPECT_EQ(keyring().size(), 1u);
}

TEST_F(IdentityStore, LegacyIdentityIsAdoptedOnceAndOnlyWhenDecodable) {
  const std::string legacy = storedValue("0123456789abcdef0123456789abcdef", 32);
  keyring()[kLegacy] = legacy;
  EXPECT_EQ(result(KestrixIdentityStore::load("abc")).keyId, "0123456789abcdef0123456789abcdef");
  // Adoption moves the value unchanged to the account's name and then removes the legacy entry, so
  // that a second account cannot end up with the same key.
  EXPECT_EQ(keyring()[kAbc], legacy);
  EXPECT_EQ(keyring().count(kLegacy), 0u);
  // The next account finds no legacy entry and gets its own.
  EXPECT_NE(result(KestrixIdentityStore::load("def")).keyId, "0123456789abcdef0123456789abcdef");

  // Adoption off: a new identity, the legacy entry stays.
  keyring()[kLegacy] = legacy;
  // "abc" and "def" have entries by now, so an account without one is needed to reach the adoption
  // decision.
  EXPECT_NE(result(KestrixIdentityStore::load("ghi", false)).keyId,
            "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(keyring()[kLegacy], legacy);

  // An undecodable legacy value (a 16-byte seed) is neither adopted nor deleted.
  const std::string broken = storedValue("0123456789abcdef0123456789abcdef", 16);
  keyring()[kLegacy] = broken;
  // A broken legacy value does not fail the load, unlike a broken value under the account's own
  // name, which does.
  const auto fresh = result(KestrixIdentityStore::load("jkl"));
  EXPECT_NE(fresh.keyId, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(keyring()[kLegacy], broken);

  // A company identity never adopts.
  keyring()[kLegacy] = legacy;
  // Adoption is requested here, yet the scope alone is enough to leave the legacy entry in place.
  result(KestrixIdentityStore::load("abc", true, kScope));
  EXPECT_EQ(keyring()[kLegacy], legacy);
}

TEST_F(IdentityStore, ForgetAndReadExistingTouchOnlyTheAccountEntry) {
  const std::string legacy = storedValue("0123456789abcdef0123456789abcdef", 32);
  keyring()[kLegacy] = legacy;
  // With only a legacy entry nothing exists for the account, and nothing changes.
  EXPECT_EQ(result(KestrixIdentityStore::readExisting("abc")), std::nullopt);
  // Still one entry: readExisting neither creates an identity nor adopts the legacy one.
  EXPECT_EQ(keyring().size(), 1u);

  const auto identity = result(KestrixIdentityStore::load("abc", false));
  result(KestrixIdentityStore::load("abc", false, kScope));
  EXPECT_EQ(result(KestrixIdentityStore::readExisting("abc"))->keyId, identity.keyId);
  // nameFor would trim " abc " to the entry that exists, but readExisting reports nothing for an
  // owner with spaces around it.
  EXPECT_EQ(result(KestrixIdentityStore::readExisting(" abc ")), std::nullopt);

  // An owner that maps to the legacy name forgets nothing.
  finish(KestrixIdentityStore::forget(std::string(65, 'a')));
  finish(KestrixIdentityStore::forget("a.b"));
  // The three are the legacy entry, the account's and the company's.
  EXPECT_EQ(keyring().size(), 3u);

  // Forgetting names no scope, so the company identity of the same owner survives.
  finish(KestrixIdentityStore::forget("abc"));
  EXPECT_EQ(keyring().count(kAbc), 0u);
  EXPECT_EQ(keyring().count("quelvo.kestrix.corporate.ed25519.v1.abc." + kScope), 1u);
  EXPECT_EQ(keyring()[kLegacy], legacy);
}

// A stored value that cannot be decoded is reported and left alone; replacing it would silently
// discard the key. A seed of the wrong length has an error text of its own, while the remaining
// faults share the unreadable one.
TEST_F(IdentityStore, StoredValuesThatDoNotDecodeFailAndStay) {
  // Used inside values that are also malformed: the expected text shows that the broken structure
  // is reported, not the wrong seed length.
  const std::string seed31 = base64Encode(std::string(31, 's'));
  // Broken text, such as cut-off JSON or bad base64, is a format error. Well-formed JSON with a
  // missing or mistyped member, or an array in place of the object, is a type error.
  enum Kind { format, type };
  struct Case {
    std::string stored;
    std::string error;
    Kind kind;
  } cases[] = {
      {storedValue("0123456789abcdef0123456789abcdef", 31, 's'),
       std::string(kKestrixInvalidLocalKey), format},
      {storedValue("0123456789abcdef0123456789abcdef", 33, 's'),
       std::string(kKestrixInvalidLocalKey), format},
      {"{\"key_id\":\"k\",\"seed\":\"not base64!\"}", std::string(kKestrixUnreadableLocalKey),
       format},
      {"{\"key_id\":\"k\",\"seed\":7}", std::string(kKestrixUnreadableLocalKey), type},
      {"{\"seed\":\"" + base64Encode(std::string(32, 's')) + "\"}",
       std::string(kKestrixUnreadableLocalKey), type},
      {"[\"" + seed31 + "\"]", std::string(kKestrixUnreadableLocalKey), type},
      {"{\"seed\":\"" + seed31 + "\"", std::string(kKestrixUnreadableLocalKey), format},
  };
  // Tells the exception classes apart, which failureOf cannot do because it keeps only the
  // message. The last return merely gives the lambda a value; ADD_FAILURE has failed the test by
  // then.
  auto kindOf = [this](Task<KestrixIdentity> task) {
    clock.runUntilIdle();
    try {
      task.get();
    } catch (const KestrixFormatError&) {
      return format;
    } catch (const KestrixTypeError&) {
      return type;
    }
    ADD_FAILURE() << "neither a format nor a type error";
    return format;
  };
  for (const auto& c : cases) {
    keyring()[kAbc] = c.stored;
    // One load is started for the message and another for the class. The second meets the same
    // value because the first left it in place.
    const std::string error = failureOf(KestrixIdentityStore::load("abc"));
    EXPECT_EQ(error, c.error) << c.stored;
    EXPECT_EQ(kindOf(KestrixIdentityStore::load("abc")), c.kind) << c.stored;
    EXPECT_EQ(keyring()[kAbc], c.stored);
    // readExisting fails as well; it does not pass a damaged entry off as an absent one.
    EXPECT_EQ(failureOf(KestrixIdentityStore::readExisting("abc")), c.error);
  }

  // A value blank after trimming Unicode white space and byte-order marks is replaced.
  keyring()[kAbc] = "\ufeff\u00a0 \u2003";
  // A blank value counts as no entry, so the load succeeds and writes a full identity over it.
  EXPECT_EQ(result(KestrixIdentityStore::load("abc", false)).keyId.size(), 32u);
  EXPECT_EQ(nlohmann::json::parse(keyring()[kAbc])["key_id"].get<std::string>().size(), 32u);
}

TEST_F(IdentityStore, InvalidScopeFailsBeforeAnyKeyringCall) {
  // The failure has to arrive through the task. The call is an argument of failureOf, evaluated
  // outside its try block, so an exception thrown directly by load would end the test body.
  const std::string error =
      failureOf(KestrixIdentityStore::load("abc", true, std::string(63, 'a')));
  EXPECT_EQ(error, kInvalidCorporateIdentityScope);
  // The counter shows that the scope is checked before the keyring is reached, not after a wasted
  // read.
  EXPECT_EQ(platform.keyring->calls, 0);
}

// The optional argument is the key id the caller wants replaced. If the entry already holds a
// different id, another rotation got there first and the new key is kept; without an expected id
// the entry is deleted whatever it holds.
TEST_F(IdentityStore, RotateDeletesUnlessAlreadyReplaced) {
  const std::string value = storedValue("0123456789abcdef0123456789abcdef", 32);
  struct Case {
    std::optional<std::string> expected;
    bool deleted;
  } cases[] = {
      {"ffffffffffffffffffffffffffffffff", false},
      {"0123456789abcdef0123456789abcdef", true},
      {std::nullopt, true},
  };
  for (const auto& c : cases) {
    // Put back on each pass, since a previous case may have deleted it.
    keyring()[kAbc] = value;
    finish(KestrixIdentityStore::rotate("abc", c.expected));
    EXPECT_EQ(keyring().count(kAbc), c.deleted ? 0u : 1u) << c.expected.value_or("none");
  }
  // A value that is no JSON object has no key id to protect it.
  keyring()[kAbc] = "garbage";
  finish(KestrixIdentityStore::rotate("abc", "ffffffffffffffffffffffffffffffff"));
  EXPECT_EQ(keyring().count(kAbc), 0u);
  // The next load makes a new one.
  EXPECT_NE(result(KestrixIdentityStore::load("abc", false)).keyId,
            "0123456789abcdef0123456789abcdef");
}

// A failed keyring call is tried once more after kKestrixKeyringRetryPause. Fake time lets the
// test check both sides of that moment.
TEST_F(IdentityStore, AKeyringFailureCostsOnePauseAndASecondFailsTheCall) {
  platform.keyring->failNext = 1;
  auto loading = KestrixIdentityStore::load("abc");
  clock.runUntilIdle();
  // The first failure does not reach the caller; the load now waits on the clock.
  EXPECT_FALSE(loading.done());
  // One millisecond short of the pause nothing may have happened yet, so a retry that comes early
  // fails here.
  clock.advance(kKestrixKeyringRetryPause - std::chrono::milliseconds(1));
  EXPECT_FALSE(loading.done());
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(loading.done());
  EXPECT_EQ(loading.get().keyId.size(), 32u);

  // Two failures use up the first attempt and the retry. The load is finished right after a single
  // pause, so there is no third attempt.
  platform.keyring->failNext = 2;
  auto failing = KestrixIdentityStore::load("def");
  clock.runUntilIdle();
  EXPECT_FALSE(failing.done());
  clock.advance(kKestrixKeyringRetryPause);
  ASSERT_TRUE(failing.done());
  // The keyring's own exception comes through, not one of the Kestrix error types.
  EXPECT_THROW(failing.get(), PlatformException);
  EXPECT_EQ(keyring().count("quelvo.kestrix.device.ed25519.v2.def"), 0u);
}

// Both loads start before the scheduler runs, so neither can have stored anything yet. If they
// worked independently, each would find no entry and make a key, and one caller would hold an
// identity that the keyring no longer has.
TEST_F(IdentityStore, TwoLoadsInOneTurnMakeOneIdentity) {
  auto a = KestrixIdentityStore::load("new");
  auto b = KestrixIdentityStore::load("new");
  clock.runUntilIdle();
  ASSERT_TRUE(a.done() && b.done());
  EXPECT_EQ(a.get().keyId, b.get().keyId);
  EXPECT_EQ(keyring().size(), 1u);
}

// The last argument of load tells whether the caller still owns the result. It has to be asked
// again after the wait for the keyring, because the account may have changed meanwhile.
TEST_F(IdentityStore, OwnershipLostDuringTheReadWritesNothing) {
  auto paused = std::make_shared<PausedKeyring>();
  // Takes the place of the fixture's keyring, so entries must be checked on this object and not
  // through keyring().
  platform.registry.provide<SecureStorage>(paused);
  bool current = true;
  auto loading = KestrixIdentityStore::load("abc", true, std::nullopt, [&] { return current; });
  clock.runUntilIdle();
  ASSERT_EQ(paused->reads.size(), 1u);
  // The flag must change before the read is answered, since the answer is what lets the load
  // continue to its ownership check.
  current = false;
  // "No entry" is the answer that would normally lead on to adoption or to a new identity.
  paused->reads[0].complete(std::nullopt);
  EXPECT_EQ(failureOf(loading), kKestrixIdentityOwnershipChanged);
  // Still the one read: although adoption was on, the legacy entry was not looked up either.
  EXPECT_EQ(paused->reads.size(), 1u);
  EXPECT_TRUE(paused->entries.empty());
}

TEST_F(IdentityStore, TheSeedBufferReadsZeroOnceWiped) {
  const KestrixIdentity identity = result(KestrixIdentityStore::load("abc"));
  const KestrixSeed copy = identity.seed;  // shares the one buffer
  // Without this check, a seed that was zero from the start would pass the comparison after the
  // wipe.
  ASSERT_FALSE(
      std::all_of(copy.data(), copy.data() + copy.size(), [](uint8_t b) { return b == 0; }));
  // A third handle, not const so that it can be wiped. The zeros are then read through copy, which
  // shows that wiping one handle clears the seed for the others.
  KestrixSeed receiver = identity.seed;
  receiver.wipe();
  EXPECT_TRUE(
      std::all_of(copy.data(), copy.data() + copy.size(), [](uint8_t b) { return b == 0; }));

  std::string bytes(32, 'q');
  const KestrixSeed taken = KestrixSeed::takeFrom(bytes);
  // takeFrom overwrites the source with zeros but keeps its length of 32, so no second copy of the
  // seed stays behind in the caller's string.
  EXPECT_EQ(bytes, std::string(32, '\0'));
  EXPECT_EQ(taken.data()[0], 'q');
}

TEST_F(IdentityStore, ForgettingTheAccountEmptiesTheCacheAndDropsItsIdentity) {
  // MyAPI keeps static state that the fixture does not reset, hence the call here and again at the
  // end.
  MyAPI::resetForTest();
  installKestrixStores();
  // The client id in the token selects the account, so "abc" has to match the owner loaded below.
  MyAPI::_setAccessToken(fakes::makeUnsignedJwt(fakes::JwtClaims{.clientId = "abc"}));
  result(KestrixIdentityStore::load("abc", false));
  // Lies in the cache folder the fixture configured, so the store under test finds it.
  dir.write("cache/kestrix_profile_cache/profile_42.json", "{}");
  finish(MyAPI::_forgetKestrixIdentity());
  EXPECT_EQ(keyring().count(kAbc), 0u);
  EXPECT_FALSE(dir.exists("cache/kestrix_profile_cache/profile_42.json"));
  MyAPI::resetForTest();
}

// The real keyring: the store's names and values pass through libsecret unchanged.
TEST(IdentityStoreOnGnomeKeyring, MakesKeepsAndForgetsAnIdentity) {
  std::string why;
  auto service = fakes::SecretServiceSession::start(&why);
  // A machine that cannot start the session skips the test and gives the reason, rather than
  // failing.
  if (!service) GTEST_SKIP() << why;
  fake::FakePlatform platform;
  auto storage = std::make_shared<desktop::LibsecretStorage>();
  platform.registry.provide<SecureStorage>(storage);
  // The store's state is static and may come from an earlier test in this process; this test has
  // no fixture to clear it.
  KestrixIdentityStore::resetForTest();
  // Runs the main loop until the task is done, because libsecret's asynchronous replies are
  // delivered there. The task is handed back so that the caller can take its value or exception.
  auto wait = [](auto task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); }));
    return task;
  };
  const auto first = wait(KestrixIdentityStore::load("abc", false)).get();
  const auto again = wait(KestrixIdentityStore::readExisting("abc")).get();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->keyId, first.keyId);
  EXPECT_EQ(again->publicKey, first.publicKey);
  wait(KestrixIdentityStore::forget("abc")).get();
  EXPECT_EQ(wait(KestrixIdentityStore::readExisting("abc")).get(), std::nullopt);
}

}  // namespace
}  // namespace quelvo::testing
