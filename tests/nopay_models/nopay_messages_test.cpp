/*
 * Covers the messages of a trial from start through connect, confirm, extend and switch to stop.
 * For requests it checks which keys are written, in what order and how long their texts may be;
 * for answers it checks defaults, required keys and which key is reported first. Answers are built
 * from small valid bodies that single tests patch, and expected failures are compared by the text
 * of the NopayFormatException.
 */
#include "features/nopay/models/nopay_messages.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

using nlohmann::json;

// Returns the text of the format exception that read throws, or "no failure". Any other exception
// type passes through and fails the calling test.
std::string formatError(const std::function<void()>& read) {
  try {
    read();
  } catch (const NopayFormatException& e) {
    return e.text();
  }
  return "no failure";
}

// Just the two keys a start answer cannot do without; tests patch further members onto it.
json minimalStart() { return json::parse(R"({"trial_id": 42, "trial_secret": "s3cr3t"})"); }

TEST(NopayStart, WithoutPickHasTheDefaultBudgets) {
  const NopayStart s = NopayStart::fromJson(minimalStart());
  EXPECT_EQ(s.trialId, 42);
  EXPECT_EQ(s.pick, NopayPickBudgets{});
  // An absent pick leaves the default budgets in force, not zero ones, so a start without it still
  // has 45 s to work with.
  EXPECT_EQ(s.pick.budget(), std::chrono::seconds(45));
  EXPECT_EQ(s.pick.probe.timeoutMs, 2000);
  EXPECT_EQ(s.pick.probe.tries, 2);
  EXPECT_EQ(s.doorsScope, NopayDoorsScope::nopay);
  EXPECT_FALSE(s.contractSupported());
  EXPECT_FALSE(s.status);
}

TEST(NopayStart, TheFirstFailingKeyInReadOrderNamesTheError) {
  // The rows fix the read order: price_hint before trial_id, then trial_secret, and doors before
  // singles before entries. With two bad keys the earlier one is reported, so moving a read
  // changes the error. In the doors row the bare 3 is skipped, and the object after it fails on
  // its missing host.
  struct Case {
    const char* patch;
    const char* error;
  } cases[] = {
      {R"({"trial_id": null})", "trial_id: integer expected"},
      {R"({"trial_id": "42"})", "trial_id: integer expected"},
      {R"({"trial_secret": ""})", "trial_secret: non-empty string expected"},
      {R"({"trial_id": null, "trial_secret": null})", "trial_id: integer expected"},
      {R"({"doors": [3, {"base": "https://x/__api/api"}]})", "host: non-empty string expected"},
      {R"({"doors": [{"host": "h"}], "singles": [{"host": "h"}]})",
       "base: non-empty string expected"},
      {R"({"singles": [{"host": "h"}], "entries": [{"cid": "e"}]})",
       "cid: non-empty string expected"},
      {R"({"entries": [{"cid": "e"}]})", "host: non-empty string expected"},
      {R"({"price_hint": {"store_products": {}}, "trial_id": null})",
       "one: non-empty string expected"},
  };
  for (const auto& c : cases) {
    json answer = minimalStart();
    // In a merge patch a null deletes the key, so the null rows test an absent key and the "42"
    // row one of the wrong type.
    answer.merge_patch(json::parse(c.patch));
    EXPECT_EQ(formatError([&] { NopayStart::fromJson(answer); }), c.error) << c.patch;
  }
}

TEST(NopayStart, ReadsTheWholeAnswer) {
  json answer = minimalStart();
  // Several members are deliberately awkward: the 7 among the doors is no object, the pin has
  // spaces around it and the scope is in capitals.
  answer.merge_patch(json::parse(R"({
    "contract": "nopay-1.4", "flow": "B", "arm": "a1", "minutes": 10, "doors_scope": "ALL",
    "doors": [7, {"id": 3, "host": "h1.example.org", "base": "https://h1.example.org/__api/api",
                  "spki_sha256": "  cGlu  "}],
    "singles": [{"cid": "s1", "host": "1.2.3.4"}],
    "entries": [{"cid": "e1", "host": "5.6.7.8", "exits": [{"xid": "x", "rank": 1}]}],
    "pair_available": true, "prepare": true, "pair_reason_hint": "api_only_via_door",
    "start_expires_at": "2026-03-01T10:00:00Z",
    "country": {"code": "RU", "name": "Russia"}, "direct_country": {"code": "RU",
    "check_url": "https://ya.example/"}, "status": {"trial_id": 42, "state": "started"}})"));
  const NopayStart s = NopayStart::fromJson(answer);
  EXPECT_TRUE(s.contractSupported());
  EXPECT_EQ(s.flow, NopayFlow::b);
  // The scope is matched by case, so "ALL" gives nopay just as a missing value does.
  EXPECT_EQ(s.doorsScope, NopayDoorsScope::nopay);
  // The 7 is dropped and one door remains; the assertion also guards the doors[0] accesses below.
  ASSERT_EQ(s.doors.size(), 1u);
  // The pin is trimmed on reading, so stray spaces cannot make it differ from the same pin without
  // them.
  EXPECT_EQ(s.doors[0].spkiSha256, "cGlu");
  EXPECT_EQ(s.doors[0].toString(), "Door(3 h1.example.org pinned)");
  EXPECT_EQ(s.singles.size(), 1u);
  EXPECT_EQ(s.entries.size(), 1u);
  EXPECT_TRUE(s.apiOnlyViaDoor());
  EXPECT_TRUE(s.pairAvailable && s.prepare);
  EXPECT_EQ(s.directCountry->checkUrl, "https://ya.example/");
  EXPECT_EQ(s.status->state, NopayTrialState::started);
}

TEST(NopayStartRequest, ClipsDeviceTextsAndWritesItsKeysInOrder) {
  NopayStartRequest r;
  r.attemptId = "at";
  r.offerId = "of";
  // This and the other long values exceed their limits, so the checks below see the cut: 40 bytes
  // to 32 here, 70 to 64 for the machine id.
  r.osVersion = std::string(40, 'o');
  r.appVersion = "1.2.3+57";
  r.build = 57;
  r.installChannel = "a-very-long-install-channel";
  r.lang = "en";
  r.analyticsDeviceId = "dev";
  r.apiVia = "primary";
  r.machineId = std::string(70, 'm');
  const NopayOrderedJson body = r.toJson();
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  // The ordered JSON type keeps insertion order, so this list fails if toJson writes its keys in
  // another sequence. The unset flow is not among them.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "attempt_id", "offer_id", "platform", "os_version", "app_version", "build",
                      "install_channel", "network_type", "lang", "analytics_device_id", "api_via",
                      "other_vpn", "price_shown", "quiz", "machine_id"}));
  EXPECT_EQ(body["os_version"], std::string(32, 'o'));
  // The part from the plus sign on is dropped; the build number travels in its own key.
  EXPECT_EQ(body["app_version"], "1.2.3");
  EXPECT_EQ(body["install_channel"], "a-very-long-inst");
  EXPECT_EQ(body["machine_id"].get<std::string>().size(), 64u);
  // An unset quiz is still written here, as null, whereas the connect request leaves the key out.
  EXPECT_TRUE(body["quiz"].is_null());
  EXPECT_EQ(body["other_vpn"].dump(), R"({"detected":false,"kind":null})");

  r.flow = NopayFlow::c;
  // Without a machine id the key disappears altogether instead of becoming null.
  r.machineId.reset();
  r.otherVpn = {true, "transport_vpn"};
  const NopayOrderedJson withFlow = r.toJson();
  EXPECT_EQ(withFlow["flow"], "C");
  EXPECT_FALSE(withFlow.contains("machine_id"));
  EXPECT_EQ(withFlow["other_vpn"].dump(), R"({"detected":true,"kind":"transport_vpn"})");
}

TEST(NopayClipBytes, NeverSplitsACharacter) {
  // 31 ASCII bytes and a two-byte character: a cut at 32 would split it.
  const std::string split = std::string(31, 'a') + "\xC3\xA9" + "tail";
  // The limit counts bytes, not characters. Byte 32 is the first half of the two-byte character,
  // so the cut moves back to 31.
  EXPECT_EQ(nopayClipBytes(split, 32), std::string(31, 'a'));
  EXPECT_EQ(nopayClipBytes(std::string(40, 'a'), 32), std::string(32, 'a'));
  EXPECT_EQ(nopayClipBytes("short", 32), "short");
  const std::string euro = "\xE2\x82\xAC\xE2\x82\xAC";  // two three-byte characters
  // Five bytes hold one whole three-byte character and part of the next, so three are kept; a
  // limit of 2 holds none and gives an empty string.
  EXPECT_EQ(nopayClipBytes(euro, 5), "\xE2\x82\xAC");
  EXPECT_EQ(nopayClipBytes(euro, 2), "");
}

TEST(NopayConnectRequest, CarriesOnlyTheKeysOfItsMode) {
  NopayConnectRequest r;
  r.cid = "s1";
  r.entryCid = "e1";
  r.exitRank = 2;
  r.keyId = "k";
  r.publicKey = "ssh-ed25519 AAAA";
  // Eleven results go in but only the first eight are written, c0 to c7; even numbers are marked
  // ok.
  for (int i = 0; i < 11; ++i) r.probe.push_back({"c" + std::to_string(i), i % 2 == 0, i, 1, {}});
  // The keys of both modes are filled, so what is left out depends on the mode alone.
  const NopayOrderedJson single = r.toJson();
  EXPECT_EQ(single["cid"], "s1");
  EXPECT_FALSE(single.contains("entry_cid") || single.contains("exit_rank"));
  EXPECT_EQ(single["probe"].size(), 8u);
  EXPECT_EQ(single["probe"][7]["cid"], "c7");
  EXPECT_EQ(single["probe"][0].dump(), R"({"cid":"c0","ok":true,"ms":0,"tries":1,"err":null})");
  EXPECT_FALSE(single.contains("quiz") || single.contains("local_direct"));
  // Nothing above sets the request id, so the request has made one for itself.
  EXPECT_EQ(r.requestId.size(), 36u);

  r.mode = NopayMode::pair;
  r.probe.clear();
  r.quiz = NopayOrderedJson{{"q1", "a"}};
  // An explicit false must still be written; only an unset value leaves the key out.
  r.localDirect = false;
  r.pairReason = "api_only_via_door";
  r.kestrixPort = "443";
  const NopayOrderedJson pair = r.toJson();
  EXPECT_FALSE(pair.contains("cid"));
  EXPECT_EQ(pair["entry_cid"], "e1");
  EXPECT_EQ(pair["exit_rank"], 2);
  // An emptied probe list drops its key instead of writing an empty array.
  EXPECT_FALSE(pair.contains("probe"));
  EXPECT_EQ(pair["quiz"].dump(), R"({"q1":"a"})");
  EXPECT_EQ(pair["local_direct"], false);
  EXPECT_EQ(pair["pair_reason"], "api_only_via_door");
  // The port travels in a header only; the random request id may hold any digits.
  NopayOrderedJson body = pair;
  body.erase("request_id");
  EXPECT_EQ(body.dump().find("443"), std::string::npos) << body.dump();
}

// The smallest valid connect answer; the additional v shows whether the envelope keeps members it
// does not use.
json connectAnswer() {
  return json::parse(R"({"request_id": "r1", "envelope": {"payload": "p", "signature": "s",
    "v": 2}})");
}

TEST(NopayConnect, DefaultsAndFailures) {
  const NopayConnect c = NopayConnect::fromJson(connectAnswer());
  EXPECT_EQ(c.attemptNo, 1);
  EXPECT_EQ(c.mode, NopayMode::single);
  EXPECT_EQ(c.leaseS, 90);
  EXPECT_EQ(c.route, NopayRoute{});
  EXPECT_FALSE(c.status);
  EXPECT_FALSE(c.ipv6);
  EXPECT_EQ(json::parse(c.envelope.toJsonString())["v"], 2);

  json triple = connectAnswer();
  triple["mode"] = "triple";
  // An unknown mode word falls back to single instead of failing the answer.
  EXPECT_EQ(NopayConnect::fromJson(triple).mode, NopayMode::single);

  // request_id is checked first: the first row has a bad envelope too, yet names the id.
  struct Case {
    const char* answer;
    const char* error;
  } cases[] = {
      {R"({"envelope": 5, "status": []})", "request_id: non-empty string expected"},
      {R"({"request_id": "r", "envelope": 5})", "envelope: object expected"},
      {R"({"request_id": "r", "envelope": {"payload": "p"}})", "envelope: payload and signature"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(formatError([&] { NopayConnect::fromJson(json::parse(k.answer)); }), k.error);
  }
}

TEST(NopayConfirm, RequestAndAnswer) {
  // The middle field is tunnelMs. While unset it is omitted, and once set it takes its place
  // between the other two keys.
  NopayConfirmRequest r{"r1", std::nullopt, NopayOrderedJson{{"ok", true}}};
  EXPECT_EQ(r.toJson().dump(), R"({"request_id":"r1","checks":{"ok":true}})");
  r.tunnelMs = 900;
  EXPECT_EQ(r.toJson().dump(), R"({"request_id":"r1","tunnel_ms":900,"checks":{"ok":true}})");

  // The "x" is dropped and 30.9 is cut to 30. An empty status object is enough, but a missing one
  // fails below.
  const auto c = NopayConfirm::fromJson(
      json::parse(R"({"warn_at_s": [300, "x", 30.9], "status": {}, "deadline_ms": 5})"));
  EXPECT_EQ(c.warnAtS, (std::vector<int64_t>{300, 30}));
  EXPECT_EQ(c.deadlineMs, 5);
  EXPECT_EQ(formatError([] { NopayConfirm::fromJson(json::object()); }), "status: object expected");
}

TEST(NopayChangeMessages, ExtendSwitchAndStop) {
  // The reason "keep" is written without the caller giving it.
  EXPECT_EQ(NopayExtendRequest{"r"}.toJson().dump(), R"({"request_id":"r","reason":"keep"})");
  EXPECT_EQ(formatError([] { NopayExtend::fromJson(json::parse(R"({"warn_at_s": []})")); }),
            "status: object expected");

  auto ipv6 = NopaySwitchRequest::ipv6Toggle(true);
  // Replaces the request id so that the whole body can be compared as fixed text; fix below needs
  // the same.
  ipv6.requestId = "r";
  EXPECT_EQ(ipv6.toJson().dump(),
            R"({"request_id":"r","kind":"ipv6","reason":"user","ipv6":true})");
  auto fix = NopaySwitchRequest::checkFailedExit(2, "k", "pk");
  fix.requestId = "r";
  EXPECT_EQ(fix.toJson().dump(), R"({"request_id":"r","kind":"exit","reason":"check_failed",)"
                                 R"("exit_rank":2,"key_id":"k","public_key":"pk"})");
  EXPECT_EQ(toString(NopaySwitchKind::localDirect), "NopaySwitchKind.localDirect");
  EXPECT_EQ(toString(NopaySwitchReason::checkFailed), "NopaySwitchReason.checkFailed");

  std::vector<EntryCandidate> entries = {
      EntryCandidate::fromJson(json::parse(
          R"({"cid": "e1", "host": "h", "exits": [{"xid": "x", "rank": 1, "country": "NL"}]})")),
      EntryCandidate::fromJson(json::parse(R"({"cid": "e2", "host": "h", "exits": [
          {"xid": "y", "rank": 4, "country": "de"}, {"xid": "z", "rank": 2, "country": "DE"}]})")),
  };
  // The country is compared without regard to case, so "De" passes over e1 (NL) and matches both
  // exits of e2. Of ranks 4 and 2 the lower wins, although 4 is listed first.
  const auto on = NopaySwitchRequest::pairOn(entries, "De");
  EXPECT_EQ(on.entryCid, "e2");
  EXPECT_EQ(on.exitRank, 2);
  EXPECT_EQ(on.pair, true);
  const auto nowhere = NopaySwitchRequest::pairOn(entries, "FR");
  // With no exit in the wanted country both fields stay unset, and the caller has to expect that.
  EXPECT_FALSE(nowhere.entryCid || nowhere.exitRank);

  json answer = connectAnswer();
  answer["changed"] = {{"from", "Riga"}};
  // The text "no" is not a boolean, so it does not count as a refusal and the result keeps its
  // default, true. The real false further down switches it off.
  answer["reconnect_required"] = "no";
  const auto result = NopaySwitchResult::fromJson(answer);
  EXPECT_TRUE(result.reconnectRequired);
  EXPECT_EQ(result.from, "Riga");
  // changed holds only from, and a missing to is no error.
  EXPECT_FALSE(result.to);
  answer["reconnect_required"] = false;
  EXPECT_FALSE(NopaySwitchResult::fromJson(answer).reconnectRequired);
  EXPECT_EQ(formatError([] { NopaySwitchResult::fromJson(json::parse(R"({"request_id": "r"})")); }),
            "envelope: object expected");

  // Wrong types inside the summary are tolerated, but the status is required, as the last check
  // shows.
  const auto stopped = NopayStopResult::fromJson(
      json::parse(R"({"summary": {"used_s": "x", "mode": 3}, "status": {"state": "ended"}})"));
  EXPECT_EQ(stopped.status.state, NopayTrialState::ended);
  EXPECT_EQ(formatError([] { NopayStopResult::fromJson(json::parse(R"({"summary": {}})")); }),
            "status: object expected");
}

}  // namespace
}  // namespace quelvo
