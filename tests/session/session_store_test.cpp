/*
 * Runs SessionStore against a fake keyring, a temporary folder and fake time, and checks where a
 * session ends up when the keyring keeps a write, throws, or reads back something else. The tests
 * build a store with makeStore, start a commit, write or delete, and let run() drain the fake
 * clock until the task is done. They then compare the keyring's map, the JSON file and the applied
 * counter, which together show whether a mutation took effect or was undone. Hooks on the
 * keyring's writes change the owner or the stored value in the middle of a commit. The last tests
 * cover the queue that runs mutations in turn.
 */
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "foundation/files.h"
#include "foundation/log.h"
#include "services/my_api/state_error.h"
#include "store_fixture.h"

namespace quelvo::testing {
namespace {

using Mode = FakeKeyring::Mode;

SavedSessionEntry entry(std::string access, std::optional<std::string> refresh,
                        std::string email = "a@b.cd") {
  // The struct takes the email first while this helper takes it last, so that it can have a
  // default. Email and access are both strings: swapping them would still compile.
  return SavedSessionEntry{std::move(email), std::move(access), std::move(refresh)};
}

// Counts in applied how often a commit ran its callback, so a test can tell a commit that took
// effect (1) from one that was refused or rolled back (0).
class SessionStoreTest : public StoreTest {
 protected:
  // Commits (access, refresh) for "acc-1" with the guard `owner`.
  Task<bool> commit(const std::shared_ptr<SessionStore>& store, std::string access,
                    std::optional<std::string> refresh, const bool* owner = nullptr) {
    // Without an owner the test stays empty and the commit is unguarded. With one, the flag is
    // read through the pointer at each call, so a keyring hook can flip it mid-commit; the bool
    // must outlive the task.
    SessionOwnerTest test;
    if (owner) test = [owner]() -> std::optional<bool> { return *owner; };
    return store->commitSession(
        access, std::string("acc-1"), entry(access, refresh), test, [this] { ++applied; }, refresh);
  }
  std::optional<std::string> stored(const std::shared_ptr<SessionStore>& store, const char* key) {
    return run(store->read(key));
  }
  // Parsing throws when the file is absent or no JSON, so a test that expects no file asks
  // fileExists instead.
  nlohmann::json fileJson() { return nlohmann::json::parse(slurp(sessionFile())); }

  int applied = 0;
};

TEST_F(SessionStoreTest, AKeepingKeyringHoldsTheSessionAndTheFileStaysAbsent) {
  auto store = makeStore();
  EXPECT_TRUE(run(commit(store, "A1", "R1")));
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(keyring->values["access_token"], "A1");
  EXPECT_EQ(keyring->values["refresh_token"], "R1");
  EXPECT_EQ(keyring->values["saved_account_sessions"],
            R"({"acc-1":{"email":"a@b.cd","access":"A1","refresh":"R1"}})");
  EXPECT_FALSE(fileExists(sessionFile()));
  EXPECT_FALSE(store->fileOnly());
}

// When the keyring throws, the whole session goes to the file, the store stays on it, and neither
// token value shows up in the log.
TEST_F(SessionStoreTest, AThrowingKeyringMovesTheSessionToAPrivateFile) {
  keyring->mode = Mode::throws;
  // The file must be private from its first byte, whatever the umask.
  std::vector<int> modesBeforeRename;
  // Called with the temporary file before it replaces the real one; returning success lets the
  // replacement go on. The mode is recorded here because a check on the finished file alone would
  // miss a moment when it was readable by others.
  AtomicReplaceFaultScope watch([&](const std::string& temp) {
    modesBeforeRename.push_back(fileMode(temp));
    return Status::success();
  });
  // With mask 0 nothing is filtered out of the mode, so 0600 has to come from the store itself: a
  // file created with 0666 would show up as 0666. The mask belongs to the whole process, so it is
  // put back before any assertion can leave the test.
  const mode_t oldMask = ::umask(0);
  LogCapture log;
  auto store = makeStore();
  const bool ok = run(commit(store, "A1", "R1"));
  ::umask(oldMask);

  EXPECT_TRUE(ok);
  EXPECT_EQ(applied, 1);
  EXPECT_TRUE(store->fileOnly());
  EXPECT_EQ(fileJson()["access_token"], "A1");
  EXPECT_EQ(fileJson()["refresh_token"], "R1");
  EXPECT_EQ(fileMode(sessionFile()), 0600);
  // Without a recorded mode the loop below would pass while checking nothing.
  ASSERT_FALSE(modesBeforeRename.empty());
  for (int m : modesBeforeRename) EXPECT_EQ(m, 0600);
  EXPECT_TRUE(log.contains("[SESSION] keychain write failed (access_token): "));
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("A1"), std::string::npos) << line;
    EXPECT_EQ(line.find("R1"), std::string::npos) << line;
  }
  // A new process reads it back through the file.
  auto restarted = makeStore();
  EXPECT_EQ(stored(restarted, "access_token"), "A1");
}

// The keyring starts empty here, so a write it does not keep leaves no older value behind and the
// store can move to the file.
TEST_F(SessionStoreTest, AKeyringThatDoesNotKeepAWriteSwitchesToTheFileForEveryLaterRead) {
  keyring->mode = Mode::readsBackOther;
  LogCapture log;
  auto store = makeStore();
  EXPECT_TRUE(run(commit(store, "A1", "R1")));
  EXPECT_TRUE(store->fileOnly());
  EXPECT_TRUE(log.contains("[SESSION] keychain did not keep access_token; using the file store"));
  EXPECT_EQ(fileMode(sessionFile()), 0600);
  // The keyring is ignored from now on, even when it answers.
  keyring->mode = Mode::keeps;
  keyring->values["refresh_token"] = "stale";
  // The same store answers R1 from the file, although the keyring now holds "stale". A store that
  // is not fileOnly would prefer the keyring.
  EXPECT_EQ(stored(store, "refresh_token"), "R1");
}

// An older token that stays in the keyring would win over the file for a new store, so the commit
// answers false, takes the file away again and leaves fileOnly unset.
TEST_F(SessionStoreTest, AKeyringThatStillHoldsAnOlderValueFailsTheVerificationAndIsRolledBack) {
  keyring->values["access_token"] = "OLD";
  keyring->values["refresh_token"] = "ROLD";
  keyring->mode = Mode::readsBackOther;
  auto store = makeStore();
  EXPECT_FALSE(run(commit(store, "A1", "R1")));
  EXPECT_EQ(applied, 0);
  EXPECT_FALSE(fileExists(sessionFile()));
  EXPECT_FALSE(store->fileOnly());
  EXPECT_EQ(stored(store, "access_token"), "OLD");
}

TEST_F(SessionStoreTest, AWriterThatLosesTheAccountMidwayRestoresEveryKeyItWrote) {
  keyring->values = {
      {"access_token", "OLD"},
      {"refresh_token", "ROLD"},
      {"saved_account_sessions", R"({"acc-1":{"email":"x","access":"OLD","refresh":"ROLD"}})"}};
  // A copy, compared as a whole at the end: it also catches a key that was added or lost, not just
  // a changed value.
  const auto before = keyring->values;
  bool owner = true;
  // Ownership is lost at the write of the saved sessions, after both tokens were written, so the
  // rollback has several keys to restore.
  keyring->onWrite = [&](const std::string& key) {
    if (key == "saved_account_sessions") owner = false;
  };
  auto store = makeStore();
  EXPECT_FALSE(run(commit(store, "A1", "R1", &owner)));
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(keyring->values, before);
}

// Restoring "OLD" here would wipe out another writer's token. The rollback therefore leaves
// "NEWER" in place and reports through an exception, since false would claim that the old state is
// back.
TEST_F(SessionStoreTest, ARollbackLeavesANewerWritersTokenAndSaysItCouldNotRestore) {
  keyring->values = {{"access_token", "OLD"}};
  bool owner = true;
  keyring->onWrite = [&](const std::string& key) {
    if (key != "access_token") return;
    owner = false;
    keyring->values["access_token"] = "NEWER";
    // Cleared so that the second commit's write of "A2" is not turned into "NEWER" as well. It
    // comes last because assigning the hook can destroy the closure that is running, captures
    // included.
    keyring->onWrite = nullptr;
  };
  auto store = makeStore();
  auto first = commit(store, "A1", "R1", &owner);
  clock.runUntilIdle();
  ASSERT_TRUE(first.done());
  try {
    first.get();
    ADD_FAILURE() << "the commit claimed success";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), kSessionRollbackUnconfirmed);
  }
  EXPECT_EQ(keyring->values["access_token"], "NEWER");
  // The queue goes on after a failed action.
  EXPECT_TRUE(run(commit(store, "A2", "R2")));
  EXPECT_EQ(keyring->values["access_token"], "A2");
}

TEST_F(SessionStoreTest, ACommitWithoutARefreshTokenDeletesItAndItsRollbackPutsItBack) {
  keyring->values = {{"access_token", "OLD"}, {"refresh_token", "ROLD"}};
  auto store = makeStore();
  // An empty refresh token counts as none: the key is deleted rather than stored empty, and the
  // account's saved entry gets a JSON null.
  EXPECT_TRUE(run(commit(store, "A1", "")));
  EXPECT_FALSE(keyring->values.count("refresh_token"));
  EXPECT_EQ(nlohmann::json::parse(keyring->values["saved_account_sessions"])["acc-1"]["refresh"],
            nullptr);

  keyring->values = {{"access_token", "OLD"}, {"refresh_token", "ROLD"}};
  bool owner = true;
  // The owner is lost after the refresh token was deleted (at the next write).
  keyring->onWrite = [&](const std::string& key) {
    if (key == "saved_account_sessions") owner = false;
  };
  EXPECT_FALSE(run(commit(store, "A2", std::nullopt, &owner)));
  EXPECT_EQ(keyring->values["refresh_token"], "ROLD");
  EXPECT_EQ(keyring->values["access_token"], "OLD");
}

// A broken value must not block sign-in for good: the commit starts a new object with "acc-1"
// alone instead of failing.
TEST_F(SessionStoreTest, AnUnparsableSavedSessionsValueIsReplacedByTheCommittingAccountAlone) {
  keyring->values["saved_account_sessions"] = "{not json";
  auto store = makeStore();
  EXPECT_TRUE(run(commit(store, "A1", "R1")));
  EXPECT_EQ(nlohmann::json::parse(keyring->values["saved_account_sessions"]),
            nlohmann::json::parse(R"({"acc-1":{"email":"a@b.cd","access":"A1","refresh":"R1"}})"));
}

TEST_F(SessionStoreTest, ARollbackThatPutsBackAnUnreadableSavedSessionsValueIsConfirmed) {
  // The keyring keeps an older token, so the commit, gone to the file, fails its verification.
  keyring->values["access_token"] = "OLD";
  keyring->mode = Mode::readsBackOther;
  // The file itself is valid JSON, but the string under its key is not. The rollback has to put
  // that string back as it was, without needing to parse it.
  const std::string before = R"({"saved_account_sessions":"{not json"})";
  { std::ofstream(sessionFile()) << before; }
  auto store = makeStore();
  EXPECT_FALSE(run(commit(store, "A1", "R1")));  // false, not "rollback unconfirmed"
  EXPECT_EQ(applied, 0);
  // Compared as parsed JSON, so spacing or key order in the rewritten file does not matter.
  EXPECT_EQ(fileJson(), nlohmann::json::parse(before));
  EXPECT_EQ(stored(store, "access_token"), "OLD");
  EXPECT_FALSE(store->fileOnly());
}

TEST_F(SessionStoreTest, ACommitWithoutAClientIdLeavesTheSavedSessionsAlone) {
  auto store = makeStore();
  // Without a client id there is no key to save the entry under. The empty owner test and the
  // empty callback are accepted too.
  EXPECT_TRUE(run(store->commitSession("A1", std::nullopt, entry("A1", "R1"), {}, {}, "R1")));
  EXPECT_FALSE(keyring->values.count("saved_account_sessions"));
}

TEST_F(SessionStoreTest, ReadsTreatEmptyValuesAsNoneAndKeepOnlyTheFilesStrings) {
  keyring->values["access_token"] = "";
  {
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // store reads it.
    std::ofstream(sessionFile())
        << R"({"access_token":"","refresh_token":"R","n":3,"o":{"a":"b"},"s":"t"})";
  }
  auto store = makeStore();
  // Empty in the keyring and empty in the file: the read passes over both and answers none.
  EXPECT_EQ(stored(store, "access_token"), std::nullopt);
  EXPECT_EQ(stored(store, "refresh_token"), "R");
  EXPECT_EQ(stored(store, "n"), std::nullopt);
  EXPECT_EQ(stored(store, "o"), std::nullopt);
  EXPECT_EQ(stored(store, "s"), "t");
  // The keyring wins over the file.
  keyring->values["refresh_token"] = "K";
  EXPECT_EQ(stored(store, "refresh_token"), "K");
}

// "[1,2" is cut-off JSON. The read logs it and answers none; the write then replaces the file with
// an object holding its own key alone.
TEST_F(SessionStoreTest, AnUnreadableFileReadsAsEmptyAndIsOverwrittenByTheNextWrite) {
  { std::ofstream(sessionFile()) << "[1,2"; }
  keyring->mode = Mode::throws;
  LogCapture log;
  auto store = makeStore();
  EXPECT_EQ(stored(store, "access_token"), std::nullopt);
  EXPECT_TRUE(log.contains("[SESSION] unreadable file store: "));
  EXPECT_TRUE(run(store->_write("access_token", "A1")));
  EXPECT_EQ(fileJson(), nlohmann::json::parse(R"({"access_token":"A1"})"));
}

// Reads fall back to the file, so a copy left there could bring back "F" once the keyring's value
// is gone. Each successful keyring write takes its key out of the file: first access_token, then
// refresh_token, and with that the file itself.
TEST_F(SessionStoreTest, AKeyringWriteRemovesTheFilesCopyAndDeletesTheFileWithItsLastKey) {
  { std::ofstream(sessionFile()) << R"({"access_token":"F","refresh_token":"RF"})"; }
  auto store = makeStore();
  EXPECT_TRUE(run(store->_write("access_token", "A1")));
  EXPECT_EQ(fileJson(), nlohmann::json::parse(R"({"refresh_token":"RF"})"));
  EXPECT_EQ(fileMode(sessionFile()), 0600);
  EXPECT_TRUE(run(store->_write("refresh_token", "R1")));
  EXPECT_FALSE(fileExists(sessionFile()));
}

TEST_F(SessionStoreTest, WithoutAnApplicationDirectoryTheKeyringAloneServes) {
  haveDirectory = false;
  auto store = makeStore();
  EXPECT_TRUE(run(commit(store, "A1", "R1")));
  // A keyring that does not keep the write has no file to fall back on.
  keyring->values.clear();
  // The values were cleared first, so the failure below comes from the missing directory and not
  // from an older token in the keyring.
  keyring->mode = Mode::readsBackOther;
  auto other = makeStore();
  EXPECT_FALSE(run(commit(other, "A2", "R2")));
  EXPECT_EQ(stored(other, "access_token"), std::nullopt);
}

TEST_F(SessionStoreTest, DeleteMatchingRemovesOnlyTheTokensItWasToldAbout) {
  auto store = makeStore();
  ASSERT_TRUE(run(commit(store, "A1", "R1")));

  // Another pair is stored now: nothing changes.
  run(store->deleteMatching({"A0", "R0"}, std::string("acc-1")));
  EXPECT_EQ(keyring->values["access_token"], "A1");
  EXPECT_TRUE(keyring->values.count("saved_account_sessions"));

  // Without an account id the saved sessions stay.
  run(store->deleteMatching({"A1", "R1"}));
  EXPECT_FALSE(keyring->values.count("access_token"));
  EXPECT_FALSE(keyring->values.count("refresh_token"));
  EXPECT_TRUE(nlohmann::json::parse(keyring->values["saved_account_sessions"]).contains("acc-1"));

  ASSERT_TRUE(run(commit(store, "A1", "R1")));
  run(store->deleteMatching({"A1", "R1"}, std::string("acc-1")));
  // The account's entry is gone but the key stays, holding an empty object.
  EXPECT_EQ(keyring->values["saved_account_sessions"], "{}");
}

// A removal that fails could leave tokens stored after a sign-out, so the cleanup ends in a
// StateError instead of finishing quietly.
TEST_F(SessionStoreTest, ADeleteTheKeyringCannotConfirmFailsTheCleanup) {
  auto store = makeStore();
  ASSERT_TRUE(run(commit(store, "A1", "R1")));
  keyring->removeFails = true;
  auto cleanup = store->deleteMatching({"A1", "R1"});
  clock.runUntilIdle();
  ASSERT_TRUE(cleanup.done());
  try {
    cleanup.get();
    ADD_FAILURE() << "the cleanup claimed success";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), kSessionCleanupUnconfirmed);
  }
}

TEST_F(SessionStoreTest, MutationsRunOneAfterAnother) {
  auto store = makeStore();
  std::vector<std::string> order;
  // Both commits are requested before the clock runs. They must apply in the order of the calls,
  // which leaves the later token in the keyring.
  auto first = store->commitSession(
      "A1", std::nullopt, entry("A1", "R1"), {}, [&] { order.push_back("A1"); }, "R1");
  auto second = store->commitSession(
      "A2", std::nullopt, entry("A2", "R2"), {}, [&] { order.push_back("A2"); }, "R2");
  EXPECT_TRUE(run(first));
  EXPECT_TRUE(run(second));
  EXPECT_EQ(order, (std::vector<std::string>{"A1", "A2"}));
  EXPECT_EQ(keyring->values["access_token"], "A2");
}

// The serial queue keeps each action's closure until its coroutine ends: a capturing coroutine
// lambda given as a temporary reads its captures after it suspended.
TEST_F(SessionStoreTest, TheSerialQueueKeepsACapturingCoroutineLambdaUntilItEnds) {
  auto store = makeStore();
  std::vector<std::string> order;
  auto step = [&order](std::string word) {
    // The coroutine reads word through the closure after the sleep, so the closure has to live
    // until then; the queue is what keeps it alive.
    return [&order, word = std::move(word)]() -> Task<std::string> {
      co_await sleep(std::chrono::milliseconds(10));
      order.push_back(word);
      co_return word;
    };
  };
  // Forty characters exceed the usual small-string buffer, so the text sits on the heap, where a
  // read through a destroyed closure is more likely to show.
  auto first = store->_mutate<std::string>(step(std::string(40, 'a')));
  auto second = store->_mutate<std::string>(step(std::string(40, 'b')));
  // The second action starts its sleep when the first has ended, so the two finish at 10 ms and 20
  // ms. Run side by side, both would be in the list after this step.
  clock.advance(std::chrono::milliseconds(10));
  EXPECT_EQ(order, (std::vector<std::string>{std::string(40, 'a')}));  // one at a time
  clock.advance(std::chrono::milliseconds(10));
  ASSERT_TRUE(first.done() && second.done());
  EXPECT_EQ(second.get(), std::string(40, 'b'));
}

}  // namespace
}  // namespace quelvo::testing
