/*
 * Connects a premium engine to the scripted daemon and follows the custody of block notices
 * through its life: the descriptor sent with connect, the receipt in the answer, the first
 * snapshot, the stored receipt, the configure, the poll and the retire. The model records each
 * request and can alter its answers, so the tests judge the code by request counts, sent
 * configurations and the published availability. The restore tests forget the custody but keep
 * preferences and daemon, then adopt the stored receipt again. Custody state is static and work
 * goes on after a call returns, so a test has to wait before it counts.
 */
#include <regex>

#include "blocked_notices_fixture.h"
#include "foundation/sha256.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/disconnect_source.h"
#include "services/notifications/blocked_os_text.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// A value that is not a string gives false instead of an exception. The anchors demand the exact
// length, and upper-case digits do not pass.
bool hexOf(const json& value, size_t digits) {
  return value.is_string() &&
         std::regex_match(value.get<std::string>(),
                          std::regex("^[0-9a-f]{" + std::to_string(digits) + "}$"));
}

// Takes ordered_json because plain json sorts its keys and would hide the order in which they were
// sent.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

class BlockedOsCustodyTest : public BlockedNoticesTest {
 protected:
  // No poll runs: ten seconds later the daemon has seen no further snapshot.
  void expectNoPoll() {
    const size_t before = model->requests("block_notice_snapshot").size();
    // Ten seconds hold three ticks of the 3 s poll (at 3, 6 and 9 s), so a poll still running
    // would raise the count.
    clock.advance(std::chrono::seconds(10));
    clock.runUntilIdle();
    EXPECT_EQ(model->requests("block_notice_snapshot").size(), before) << "polled";
  }
};

TEST_F(BlockedOsCustodyTest, TheModelsGoldenExchangeFromConnectToRetire) {
  // Initialised before the connect, so that the later configure can report the permission as
  // authorized.
  initNotifier();
  auto engine = connectWithCustody();
  const auto connects = daemon->requests("connect");
  ASSERT_EQ(connects.size(), 1u);
  // The raw line is parsed again into ordered JSON, since the order of the keys is checked next.
  const nlohmann::ordered_json sent = nlohmann::ordered_json::parse(connects[0].line);
  const auto& config = sent["params"]["block_notice_configuration"];
  EXPECT_EQ(keysOf(config),
            (std::vector<std::string>{"schema_version", "enabled", "permission", "owner_epoch",
                                      "auth_binding", "command_nonce", "descriptor_sha256",
                                      "service_id", "title", "body", "action_title"}));
  EXPECT_EQ(config["schema_version"], 1);
  // The descriptor starts disabled with an unknown permission; enabling is left to the configure
  // that follows the receipt.
  EXPECT_EQ(config["enabled"], false);
  EXPECT_EQ(config["permission"], "unknown");
  EXPECT_TRUE(hexOf(config["owner_epoch"], 64));
  EXPECT_TRUE(hexOf(config["command_nonce"], 32));
  // The hash covers the profile text exactly as it was handed to connect(), which ties the
  // descriptor to that profile.
  EXPECT_EQ(config["descriptor_sha256"].get<std::string>(), sha256Hex(kProfile));
  EXPECT_EQ(config["service_id"], "17");
  EXPECT_EQ(config["body"], "{site}\nBlocked by rule: {rule}");

  // The receipt leads to a snapshot, "available", the stored receipt and configure.
  EXPECT_EQ(available(), "available");
  EXPECT_EQ(model->requests("block_notice_snapshot").size(), 1u);
  const auto configure = model->requests("block_notice_configure").at(0);
  // The configure must name the same epoch and binding as the connect, or it would speak for
  // another custody.
  EXPECT_EQ(configure["owner_epoch"].get<std::string>(), config["owner_epoch"].get<std::string>());
  EXPECT_EQ(configure["auth_binding"].get<std::string>(),
            config["auth_binding"].get<std::string>());
  // Both operations travel under one daemon method: index 0 is the snapshot and index 1 the
  // configure.
  const nlohmann::ordered_json configured =
      nlohmann::ordered_json::parse(daemon->requests("kestrix.block_notice").at(1).line);
  EXPECT_EQ(keysOf(configured["params"]),
            (std::vector<std::string>{"owner_epoch", "command_nonce", "auth_binding",
                                      "kestrix_request", "configuration"}));
  // Unlike the descriptor, this configuration carries the payload's hash instead of the
  // descriptor's, and it stands before the nonce.
  EXPECT_EQ(keysOf(configured["params"]["configuration"]),
            (std::vector<std::string>{"schema_version", "enabled", "permission", "owner_epoch",
                                      "auth_binding", "payload_sha256", "command_nonce",
                                      "service_id", "title", "body", "action_title"}));
  const json en = model->configurations().at(0);
  EXPECT_EQ(en["enabled"], true);
  EXPECT_EQ(en["permission"], "authorized");
  EXPECT_EQ(en["title"], "Site blocked");
  EXPECT_EQ(en["action_title"], "Why is it blocked?");
  // A run of one digit is the model's scripted value, so this shows that the hash is taken over
  // from the daemon and not computed here.
  EXPECT_EQ(en["payload_sha256"].get<std::string>(), std::string(64, 'c'));

  // The key is scoped to the account, so it has to be built while the owner is signed in.
  const auto stored = Prefs::current()->getString(
      ReminderAccount::capture().key("notifications.blocked_os_start.v1"));
  ASSERT_TRUE(stored);
  const auto receipt = nlohmann::ordered_json::parse(*stored);
  EXPECT_EQ(keysOf(receipt),
            (std::vector<std::string>{
                "owner_epoch", "command_nonce", "auth_binding", "payload_sha256", "service_id",
                "profile_scope", "history_generation", "native_generation",
                "owner_start_history_generation", "process_scope", "account_revision"}));
  EXPECT_EQ(receipt["native_generation"], 1);
  EXPECT_EQ(receipt["profile_scope"].get<std::string>(), std::string(64, 'd'));
  // Read through the seam that split routing uses, and kept so that it can be shown to be out of
  // date after the stop.
  const auto value = blockedNoticeSeams().activeReceipt();
  ASSERT_TRUE(value);
  EXPECT_EQ(value->permission, "authorized");
  EXPECT_TRUE(blockedNoticeSeams().isCurrentReceipt(*value));

  // A language change sends the words again.
  AppLocale::update(LocaleTag{"fr", "", "FR"});
  // The second configuration arrives without a new connect; the first was sent during set-up.
  ASSERT_TRUE(until([&] { return model->configurations().size() == 2; }));
  EXPECT_EQ(model->configurations()[1]["title"], "Site bloqué");
  EXPECT_EQ(model->configurations()[1]["body"], "{site}\nBloqué par la règle : {rule}");

  // The poll reads a snapshot every 3 s while the daemon raises no notices itself.
  clock.advance(std::chrono::seconds(3));
  // The total of 2 is the set-up snapshot plus one poll tick.
  ASSERT_TRUE(until([&] { return model->requests("block_notice_snapshot").size() == 2; }));

  // A stop gives custody back once.
  const auto active = BlockedOsNotifications::activeReceipt();
  EXPECT_TRUE(await(engine->disconnect("user")));
  ASSERT_TRUE(until([&] { return model->requests("block_notice_retire").size() == 1; }));
  EXPECT_EQ(available(), "unavailable");
  EXPECT_FALSE(blockedNoticeSeams().activeReceipt());
  EXPECT_FALSE(blockedNoticeSeams().isCurrentReceipt(*value));
  // Retiring a receipt that is already retired must be harmless: no second request goes to the
  // daemon.
  await(BlockedOsNotifications::retire(active));
  EXPECT_EQ(model->requests("block_notice_retire").size(), 1u);
  clock.advance(std::chrono::seconds(10));
  clock.runUntilIdle();
  EXPECT_EQ(model->requests("block_notice_snapshot").size(), 2u) << "the poll ended with custody";
}

TEST_F(BlockedOsCustodyTest, OnlyACanonicalServiceIdGetsADescriptor) {
  // Refused are a leading zero, zero itself, one above the largest signed 64-bit number, a letter
  // and an empty text. The connect succeeds in each case, since it does not depend on the custody.
  for (const char* id : {"017", "0", "9223372036854775808", "12a", ""}) {
    daemon->clearRequests();
    EXPECT_EQ(await(premium(id)->connect(kProfile)), ConnectResult::success()) << id;
    const auto connects = daemon->requests("connect");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_FALSE(connects[0].params.contains("block_notice_configuration")) << id;
  }
  daemon->clearRequests();
  // The largest signed 64-bit number is the upper end of what is accepted.
  await(premium("9223372036854775807")->connect(kProfile));
  EXPECT_TRUE(daemon->requests("connect").at(0).params.contains("block_notice_configuration"));
  // Signed out there is no binding, so no descriptor either.
  MyAPI::_setAccessToken(std::nullopt);
  MyAPI::_raiseAccountRevision();
  daemon->clearRequests();
  await(premium()->connect(kProfile));
  EXPECT_FALSE(daemon->requests("connect").at(0).params.contains("block_notice_configuration"));
}

TEST_F(BlockedOsCustodyTest, AReceiptThatEchoesAnythingElseIsIgnored) {
  for (const char* key :
       {"owner_epoch", "command_nonce", "auth_binding", "descriptor_sha256", "service_id"}) {
    const std::string changed = key;
    model->edit([changed](fakes::BlockNoticeScript& s) {
      s.tamper = [changed](const std::string& op, json& answer) {
        if (op != "receipt") return;
        // One character is changed and the length kept, so the answer still looks well formed. A
        // final '1' becomes '2' and anything else becomes '1', so the text differs in every case:
        // "17" turns into "11".
        std::string text = answer[changed].get<std::string>();
        text.back() = text.back() == '1' ? '2' : '1';
        answer[changed] = text;
      };
    });
    daemon->clearRequests();
    // connectWithCustody() would not do here, as it waits for a receipt that must not appear.
    EXPECT_EQ(await(premium()->connect(kProfile)), ConnectResult::success());
    clock.runUntilIdle();
    EXPECT_EQ(available(), "unavailable") << key;
    EXPECT_TRUE(model->requests("block_notice_snapshot").empty()) << key;
    EXPECT_FALSE(BlockedOsNotifications::activeReceipt()) << key;
  }
  // A receipt as a JSON text is read too; an oversized one is not.
  model->edit([](fakes::BlockNoticeScript& s) {
    // This replaces the tampering from the loop: the receipt's content is right again and just its
    // form changes from object to text.
    s.tamper = [](const std::string& op, json& answer) {
      if (op == "receipt") answer = answer.dump();
    };
  });
  const auto engine = connectWithCustody();
  EXPECT_EQ(available(), "available");
  EXPECT_FALSE(BlockedOsNotifications::_decode(json(std::string(131073, ' '))));
  // An array is turned down as well, although it is valid JSON.
  EXPECT_FALSE(BlockedOsNotifications::_decode(json::array()));
}

TEST_F(BlockedOsCustodyTest, SnapshotsAreCheckedAgainstTheReceipt) {
  const auto engine = connectWithCustody();
  const auto receipt = BlockedOsNotifications::activeReceipt();
  ASSERT_TRUE(receipt);
  const json good = model->snapshot();
  // The unchanged snapshot has to pass even under the stricter mode; otherwise the refusals below
  // would prove nothing about their single change.
  ASSERT_TRUE(BlockedOsNotifications::_sameSnapshot(receipt, good, false));
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    bool initial;  // the first snapshot of a custody waives the two equalities with the receipt
  };
  // Cases marked true break rules that hold for the first snapshot too, so they are tried in the
  // lenient mode. Types are strict: "supported" as the text "true" is refused. The last two cases
  // are tried in the strict mode, as the first snapshot may differ from the receipt there.
  const std::vector<Case> refused = {
      {"101 events", [](json& s) { s["events"] = json(std::vector<json>(101, json::object())); },
       true},
      {"native generation 0", [](json& s) { s["native_generation"] = 0; }, true},
      {"generation differs", [](json& s) { s["generation"] = std::string(32, '1'); }, true},
      {"schema 2", [](json& s) { s["schema_version"] = 2; }, true},
      {"unsupported", [](json& s) { s["supported"] = "true"; }, true},
      {"another binding", [](json& s) { s["auth_binding"] = std::string(64, '0'); }, true},
      {"start scope differs",
       [](json& s) { s["owner_start_profile_scope"] = std::string(64, '1'); }, true},
      {"profile scope changed",
       [](json& s) {
         // Both scopes move together, because a snapshot whose two scopes disagree is refused for
         // that alone. What remains is the difference from the receipt.
         s["profile_scope"] = std::string(64, '1');
         s["owner_start_profile_scope"] = std::string(64, '1');
       },
       false},
      {"start generation changed",
       [](json& s) { s["owner_start_history_generation"] = std::string(32, '1'); }, false},
  };
  for (const auto& c : refused) {
    json snapshot = good;
    c.change(snapshot);
    EXPECT_FALSE(BlockedOsNotifications::_sameSnapshot(receipt, snapshot, c.initial)) << c.what;
  }
  // The counterpart of the last two cases: the same changes pass in a first snapshot. The 100
  // events sit at the limit, one below the refused 101.
  json moved = good;
  moved["profile_scope"] = moved["owner_start_profile_scope"] = std::string(64, '1');
  moved["owner_start_history_generation"] = std::string(32, '1');
  moved["events"] = json(std::vector<json>(100, json::object()));
  EXPECT_TRUE(BlockedOsNotifications::_sameSnapshot(receipt, moved, true));
}

TEST_F(BlockedOsCustodyTest, AFirstSnapshotThatFailsLeavesTheCustodyUnavailable) {
  model->edit([](fakes::BlockNoticeScript& s) {
    s.tamper = [](const std::string& op, json& answer) {
      // A native generation of 0 makes the snapshot invalid while the receipt in the connect's
      // answer stays good, so the failure falls in the second step.
      if (op == "block_notice_snapshot") answer["native_generation"] = 0;
    };
  });
  EXPECT_EQ(await(premium()->connect(kProfile)), ConnectResult::success());
  ASSERT_TRUE(until([&] { return model->requests("block_notice_snapshot").size() == 1; }));
  clock.runUntilIdle();
  EXPECT_EQ(available(), "unavailable");
  // No configure follows a rejected snapshot, so the daemon was not told to enable notices.
  EXPECT_TRUE(model->configurations().empty());
  expectNoPoll();
}

TEST_F(BlockedOsCustodyTest, TheReceiptThatCannotBeStoredEndsTheSetUp) {
  backend->refused = "notifications.blocked_os_start.v1";
  EXPECT_EQ(await(premium()->connect(kProfile)), ConnectResult::success());
  // The snapshot is asked for before the receipt is stored, so exactly one is seen here; the
  // configure comes after the store and must be missing.
  ASSERT_TRUE(until([&] { return model->requests("block_notice_snapshot").size() == 1; }));
  clock.runUntilIdle();
  EXPECT_TRUE(model->configurations().empty());
  expectNoPoll();
}

TEST_F(BlockedOsCustodyTest, TurningNoticesOffTellsTheDaemonBeforeTheChoiceIsStored) {
  initNotifier();
  const auto engine = connectWithCustody();
  backend->refused = "split_block_notify.owner.v1";
  const auto storing = BlockedOsNotifications::setNotifications(false);
  // Waited for without await(), because the task ends with an exception that the test wants to
  // catch from get().
  ASSERT_TRUE(until([&] { return storing.done(); }));
  try {
    storing.get();
    ADD_FAILURE() << "a refused write must fail";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Block preference not saved");
  }
  // Index 0 is the set-up's configuration and index 1 the switch-off. The daemon got it although
  // the write failed, so a failing store cannot keep notices coming.
  ASSERT_TRUE(until([&] { return model->configurations().size() == 2; }));
  EXPECT_EQ(model->configurations()[1]["enabled"], false);

  backend->refused.clear();
  // With the write allowed, one call adds two configurations, which takes the count from 2 to 4.
  await(BlockedOsNotifications::setNotifications(false));
  EXPECT_FALSE(await(BlockedOsNotifications::notificationsOn()));
  // The configure at once, then the one after the write.
  ASSERT_TRUE(until([&] { return model->configurations().size() == 4; }));
  await(BlockedOsNotifications::setNotifications(true));
  EXPECT_EQ(model->configurations().back()["enabled"], true);
  EXPECT_TRUE(await(BlockedOsNotifications::notificationsOn()));
}

TEST_F(BlockedOsCustodyTest, WithoutAnOwnedChoiceTheLegacyKeyThenOnDecides) {
  // Nothing is stored yet, so the default decides. Below, the legacy key turns notices off, and
  // then the account's own key overrules it.
  EXPECT_TRUE(await(BlockedOsNotifications::notificationsOn()));
  await(Prefs::instance());
  await(Prefs::current()->setBool("split_block_notify", false));
  EXPECT_FALSE(await(BlockedOsNotifications::notificationsOn()));
  await(Prefs::current()->setBool(ReminderAccount::capture().key("split_block_notify.owner.v1"),
                                  true));
  EXPECT_TRUE(await(BlockedOsNotifications::notificationsOn()));
  // Signed out nothing may be stored, so notices are off.
  MyAPI::_setAccessToken(std::nullopt);
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(await(BlockedOsNotifications::notificationsOn()));
}

TEST_F(BlockedOsCustodyTest, AConfigureThatIsNotAcceptedDisablesTheReceipt) {
  initNotifier();
  // The daemon answers the configure but does not accept it. Set-up still ends, which is why
  // connectWithCustody() returns.
  model->edit([](fakes::BlockNoticeScript& s) { s.accepted = false; });
  const auto engine = connectWithCustody();
  const auto receipt = BlockedOsNotifications::activeReceipt();
  ASSERT_TRUE(receipt);
  await(BlockedOsNotifications::updatePreference(receipt));
  EXPECT_FALSE(receipt->enabled);
  // The configuration at index 1 comes from updatePreference(). It asks for enabled notices, so
  // the receipt was disabled by the daemon's answer and not by the user's choice.
  EXPECT_EQ(model->configurations().at(1)["enabled"], true) << "asked for, then refused";
}

// Stands for the next run of the application within one test process: preferences and daemon model
// keep their contents, and a restore has to work from those.
class BlockedOsRestoreTest : public BlockedNoticesTest {
 protected:
  // The next process: the custody forgotten, the stored session restored at the present revision.
  void restart() {
    BlockedOsNotifications::resetForTest();
    installBlockedOsNotifications();
    // A stored receipt is adopted when the session was itself restored and the account has not
    // changed since, which the equal revision expresses.
    sessionState()->restoredSessionRevision = MyAPI::accountRevision().value();
  }
};

TEST_F(BlockedOsRestoreTest, AfterARestartTheStoredReceiptIsAdoptedOnceForConcurrentCallers) {
  const auto engine = connectWithCustody();
  const std::string epoch = model->custody()["owner_epoch"];
  restart();
  // Both calls start before either is awaited, so the second meets a restore in progress and has
  // to share it.
  const auto first = BlockedOsNotifications::restoreForTap();
  const auto second = BlockedOsNotifications::restoreForTap();
  await(first);
  await(second);
  EXPECT_EQ(model->requests("block_notice_snapshot").size(), 2u);  // set-up, then one restore
  const auto receipt = BlockedOsNotifications::activeReceipt();
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->owner->ownerEpoch, epoch);
  EXPECT_EQ(receipt->profileScope, std::string(64, 'd'));
  // An adopted receipt serves taps and history but does not raise notices, so it stays disabled
  // and starts no poll.
  EXPECT_FALSE(receipt->enabled);
  clock.advance(std::chrono::seconds(10));
  clock.runUntilIdle();
  EXPECT_EQ(model->requests("block_notice_snapshot").size(), 2u) << "never polled";
  EXPECT_EQ(available(), "available");
  // With a receipt already active, a further call asks the daemon nothing.
  await(BlockedOsNotifications::restoreForTap());
  EXPECT_EQ(model->requests("block_notice_snapshot").size(), 2u);
}

TEST_F(BlockedOsRestoreTest, ARestoredReceiptTheDaemonDoesNotConfirmIsRetired) {
  const auto engine = connectWithCustody();
  restart();
  // The daemon now reports another profile scope than the run of 'd' in the stored receipt, so the
  // restore has to fail.
  model->edit([](fakes::BlockNoticeScript& s) { s.profileScope = std::string(64, '1'); });
  await(BlockedOsNotifications::restoreForTap());
  // The refused receipt is also given back to the daemon, not merely dropped on this side.
  ASSERT_TRUE(until([&] { return model->requests("block_notice_retire").size() == 1; }));
  EXPECT_FALSE(BlockedOsNotifications::activeReceipt());
  EXPECT_EQ(available(), "unavailable");
}

TEST_F(BlockedOsRestoreTest, AfterAnAccountSwitchInOneProcessTheStoredReceiptIsNotAdopted) {
  const auto engine = connectWithCustody();
  signIn("502");
  ASSERT_TRUE(until([&] { return model->requests("block_notice_retire").size() == 1; }))
      << "an account change retires the custody";
  // The first owner's stored receipt can be read again, but the account revision has moved on and
  // no session was restored at it.
  signIn("501");
  await(BlockedOsNotifications::restoreForTap());
  // The count stays at the one set-up snapshot: adoption is turned down before the daemon is
  // asked.
  EXPECT_EQ(model->requests("block_notice_snapshot").size(), 1u);
  EXPECT_FALSE(BlockedOsNotifications::activeReceipt());
}

TEST(BlockedOsText, LanguagesAreCutAtTheirRegionAndUnknownOnesReadEnglish) {
  for (const char* code : {"pt", "pt_BR", "pt-PT"})
    EXPECT_EQ(BlockedOsText::forLanguage(code).title, "Site bloqueado") << code;
  // Whole texts are compared, so title, body and action title must all be the English ones.
  for (const char* code : {"he", "", "EN"})
    EXPECT_EQ(BlockedOsText::forLanguage(code), BlockedOsText::forLanguage("en")) << code;
  // The flag picks the company wording. Its body has no {rule} placeholder, so the rule's name is
  // not shown to the user.
  const auto fr = BlockedOsText::forSource("fr", true);
  EXPECT_EQ(fr.body, "{site}\nLe site est bloqué par les règles de votre entreprise");
  EXPECT_EQ(fr.title, "Site bloqué");
  EXPECT_EQ(fr.actionTitle, "Pourquoi est-il bloqué ?");
  // An unknown language falls back to English but keeps the company wording.
  EXPECT_EQ(BlockedOsText::forSource("xx", true).body,
            "{site}\nThe site is blocked by your company's rules");
  EXPECT_EQ(BlockedOsText::historyForLanguage("de_AT").at(1),
            "Blockierungsverlauf nicht verfügbar");
  EXPECT_EQ(BlockedOsText::historyForLanguage("").at(0), "Waiting for the VPN history");
}

}  // namespace
}  // namespace quelvo::testing
