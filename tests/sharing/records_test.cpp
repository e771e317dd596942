// The speed-limit and share records read from the backend's JSON, the texts of limits and the
// share token of an app link.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "localization/translations.h"
#include "models/service_share.h"
#include "models/speed_limit.h"
#include "services/share_links.h"
#include "widgets/speed_limit/speed_limit_texts.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// Feeds hand-written JSON to the readers of the speed-limit and share records and checks what
// comes out, wrong types included. The readers are lenient: an unusable value becomes a default or
// an absent field, and a list entry that is not an object is dropped. Limits are tested first,
// then the share records that carry the same limit types, and last the links that yield a share
// token. The tests share no state but the global locale, which one of them changes and restores.
TEST(SpeedLimitRecords, ModesReadTrimmedAndLowerCasedElseInherit) {
  const std::vector<std::pair<json, SpeedLimitMode>> cases = {
      {" LIMIT ", SpeedLimitMode::limit},   {"unlimited", SpeedLimitMode::unlimited},
      {"inherit", SpeedLimitMode::inherit}, {"", SpeedLimitMode::inherit},
      {5, SpeedLimitMode::inherit},         {json(), SpeedLimitMode::inherit}};
  for (const auto& [value, mode] : cases) EXPECT_EQ(parseSpeedLimitMode(&value), mode) << value;
  EXPECT_EQ(parseSpeedLimitMode(nullptr), SpeedLimitMode::inherit);
  const json state = " Unsupported";
  EXPECT_EQ(parseSpeedLimitState(&state), SpeedLimitState::unsupported);
  const json other = "weird";
  EXPECT_EQ(parseSpeedLimitState(&other), SpeedLimitState::none);
}

TEST(SpeedLimitRecords, CapsArePositiveOnlyAndReadInLimitModeOnly) {
  // A number sent as text is read too, so "2500" becomes 2500, while an upload of 0 counts as no
  // cap, since a cap must be positive.
  const SpeedLimit limit =
      SpeedLimit::fromJson({{"mode", "limit"}, {"download_kbps", "2500"}, {"upload_kbps", 0}});
  EXPECT_EQ(limit.downloadKbps, 2500);
  EXPECT_FALSE(limit.uploadKbps);
  EXPECT_EQ(speedLimitValueText(limit.downloadKbps, limit.uploadKbps), "↓ 2.5 " + tr("speed_unit"));
  // The 900 is ignored outside limit mode; otherwise this record would not compare equal to the
  // constant.
  const SpeedLimit unlimited =
      SpeedLimit::fromJson({{"mode", "unlimited"}, {"download_kbps", 900}});
  EXPECT_EQ(unlimited, kUnlimitedSpeedLimit);
  // Fractions are cut, not rounded: 99.9 gives 99.
  EXPECT_EQ(SpeedLimit::fromJson({{"mode", "limit"}, {"download_kbps", 99.9}}).downloadKbps, 99);
  EXPECT_FALSE(SpeedLimit::tryParse(json::array()));
  // With neither cap usable (-3 is not positive, "x" is no number) there is no value at all, not a
  // value with two empty caps.
  EXPECT_FALSE(SpeedLimitValue::tryParse({{"download_kbps", -3}, {"upload_kbps", "x"}}));
  EXPECT_EQ(SpeedLimitValue::tryParse({{"upload_kbps", " 700 "}}),
            (SpeedLimitValue{std::nullopt, 700}));
}

TEST(SpeedLimitRecords, ACaplessLimitWritesTwoNullsAndReadsUnlimited) {
  const SpeedLimit capless{SpeedLimitMode::limit, std::nullopt, std::nullopt};
  // The text starts with mode, although a plain nlohmann::json object sorts its keys and would put
  // download_kbps first, so toJson has to keep insertion order. Missing caps are written as null
  // in limit mode, whereas inherit writes its mode alone.
  EXPECT_EQ(capless.toJson().dump(), R"({"mode":"limit","download_kbps":null,"upload_kbps":null})");
  EXPECT_EQ(kInheritSpeedLimit.toJson().dump(), R"({"mode":"inherit"})");
  EXPECT_EQ(speedLimitSummary(capless), tr("speed_limit_mode_unlimited"));
  EXPECT_EQ(speedLimitSummary(kInheritSpeedLimit), tr("speed_limit_mode_unlimited"));
  EXPECT_EQ(speedLimitSummary(kInheritSpeedLimit, std::string("As the guest")), "As the guest");
  const SpeedLimit both{SpeedLimitMode::limit, 64, 10'000'000};
  EXPECT_EQ(SpeedLimit::fromJson(json::parse(both.toJson().dump())), both);
  // 64 / 1000 is 0.064 and 10,000,000 / 1000 is 10000, with no thousands separator; the unit
  // stands once, after both figures.
  EXPECT_EQ(speedLimitSummary(both), "↓ 0.064 · ↑ 10000 " + tr("speed_unit"));
}

TEST(SpeedLimitRecords, MbpsKeepThreeDecimalsWithAPointInEveryLanguage) {
  // Trailing zeros go, and so does a bare point: 1500 is 1.5 and 2000 is 2, while 1 kbps needs all
  // three decimals.
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {64, "0.064"}, {1500, "1.5"}, {2000, "2"}, {10, "0.01"}, {1, "0.001"}, {12345, "12.345"}};
  for (const char* language : {"en", "de"}) {
    Translations::setLocale(LocaleTag::parse(language));
    for (const auto& [kbps, text] : cases) EXPECT_EQ(speedLimitKbpsToMbps(kbps), text) << language;
  }
  // The locale is global to the process, so it is put back for later tests. The checks above are
  // EXPECTs, which do not leave the function, so a mismatch cannot skip this line.
  Translations::setLocale(LocaleTag::parse("en"));
}

TEST(SpeedLimitRecords, ShareLimitsFallBackToUnlimitedGuestAndInheritingDevices) {
  const ShareSpeedLimit limits = ShareSpeedLimit::fromJson(
      {{"available", "true"},
       {"guest", {{"speed_limit", {{"mode", "limit"}, {"download_kbps", 3000}}}}},
       {"devices",
        {{{"device_id", 7}, {"label", nullptr}, {"status", {{"state", "applied"}}}},
         "not a device",
         {{"label", "Laptop"},
          {"speed_limit", {{"mode", "unlimited"}}},
          {"effective", {{"upload_kbps", 500}}},
          {"status", "applied"}}}}});
  EXPECT_FALSE(limits.available);
  EXPECT_EQ(limits.guest, (SpeedLimit{SpeedLimitMode::limit, 3000, std::nullopt}));
  // ASSERT, because the lines below index both devices. The string entry is dropped, leaving two
  // of three.
  ASSERT_EQ(limits.devices.size(), 2u);
  EXPECT_EQ(limits.devices[0].deviceId, "7");
  EXPECT_EQ(limits.devices[0].label, "") << "null reads as absent";
  // A device without its own speed_limit inherits, whereas a missing guest limit reads as
  // unlimited further down.
  EXPECT_EQ(limits.devices[0].speedLimit, kInheritSpeedLimit);
  EXPECT_EQ(limits.devices[0].state, SpeedLimitState::applied);
  EXPECT_EQ(limits.devices[1].state, SpeedLimitState::none);  // "status" must be an object
  EXPECT_EQ(limits.devices[1].effective, (SpeedLimitValue{std::nullopt, 500}));
  const ShareSpeedLimit empty = ShareSpeedLimit::fromJson(json::object());
  EXPECT_EQ(empty.guest, kUnlimitedSpeedLimit);
  EXPECT_TRUE(ShareSpeedLimit::fromJson({{"available", true}}).available);
  EXPECT_EQ(speedLimitStateText(SpeedLimitState::pending), tr("speed_limit_state_pending"));
}

TEST(SpeedLimitRecords, FailureTextsMapToTelemetryCodesByTheCurrentTexts) {
  // No text gives unknown; a text that matches no translated one, such as the backend's own
  // "Server down", gives request_failed.
  EXPECT_EQ(speedLimitErrorCode(std::nullopt), "unknown");
  EXPECT_EQ(speedLimitErrorCode(tr("speed_limit_unavailable")), "speed_limit_unavailable");
  EXPECT_EQ(speedLimitErrorCode(tr("speed_limit_share_gone")), "not_found");
  EXPECT_EQ(speedLimitErrorCode(tr("speed_limit_invalid")), "invalid");
  EXPECT_EQ(speedLimitErrorCode("Server down"), "request_failed");
}

TEST(ShareRecords, PerServiceLimitsAreAListElseAbsentAndLaterIdsWin) {
  const IncomingShare emptyMap = IncomingShare::fromJson(
      {{"id", "12"}, {"speed_limit", {{"download_kbps", 900}}}, {"speed_limits", json::array()}});
  EXPECT_EQ(emptyMap.id, 12);
  ASSERT_TRUE(emptyMap.speedLimits);
  EXPECT_TRUE(emptyMap.speedLimits->empty());
  EXPECT_FALSE(emptyMap.speedLimitFor("s1"));  // an empty map never consults the grant-wide

  // Of the six entries the first three have no usable service_id (missing, empty, null) and are
  // dropped. Caps may sit directly on an entry or in a nested speed_limit, and the numeric id 7
  // becomes the key "7".
  const IncomingShare share = IncomingShare::fromJson(
      {{"id", 3.9},
       {"speed_limit", {{"download_kbps", 900}}},
       {"speed_limits",
        {{{"speed_limit", {{"download_kbps", 1}}}},
         {{"service_id", ""}, {"download_kbps", 2}},
         {{"service_id", nullptr}, {"download_kbps", 3}},
         {{"service_id", "s1"}, {"download_kbps", 100}},
         {{"service_id", 7}, {"speed_limit", {{"upload_kbps", 70}}}},
         {{"service_id", "s1"}, {"speed_limit", {{"upload_kbps", 300}}}}}}});
  EXPECT_EQ(share.id, 3);
  ASSERT_EQ(share.speedLimits->size(), 2u);
  EXPECT_EQ(share.speedLimits->at(0).first, "s1");
  // The later s1 entry replaces the earlier one whole: its upload of 300 stands and the download
  // of 100 is not merged in.
  EXPECT_EQ(share.speedLimitFor("s1"), (SpeedLimitValue{std::nullopt, 300}));
  EXPECT_EQ(share.speedLimitFor("7"), (SpeedLimitValue{std::nullopt, 70}));
  // A service missing from the list gets no value, even though a grant-wide 900 is present.
  EXPECT_FALSE(share.speedLimitFor("s9"));

  const IncomingShare grantWide =
      IncomingShare::fromJson({{"speed_limit", {{"download_kbps", 900}}}, {"speed_limits", {}}});
  EXPECT_EQ(grantWide.speedLimitFor("any"), (SpeedLimitValue{900, std::nullopt}));
}

TEST(ShareRecords, OutgoingSharesReadScopesDatesAndMax) {
  const OutgoingShares out = OutgoingShares::fromJson(
      {{"shares",
        {{{"id", 5},
          {"scope", " ACCOUNT "},
          {"last_used_at", "2026-03-01 10:20:30"},
          {"speed_limits", {{{"service_id", "a"}, {"mode", "limit"}, {"download_kbps", 64}}}}},
         {{"id", "x"},
          {"scope", "team"},
          {"grantee_email_masked", nullptr},
          {"last_used_at", "yesterday"},
          {"service_id", 9}},
         "skipped"}},
       {"invites", {{{"id", 8}, {"expires_at", "2026-04-01T00:00:00Z"}}}},
       {"max", "7"}});
  ASSERT_EQ(out.shares.size(), 2u);
  EXPECT_EQ(out.shares[0].scope, ShareScope::account);
  EXPECT_TRUE(out.shares[0].lastUsedAt);
  EXPECT_EQ(out.shares[0].speedLimitFor(std::string("a")),
            (SpeedLimit{SpeedLimitMode::limit, 64, std::nullopt}));
  // Asked without a service, this share answers unlimited, while the second one, which came
  // without speed_limits, gives no limit at all below. Callers have to handle both.
  EXPECT_EQ(out.shares[0].speedLimitFor(std::nullopt), kUnlimitedSpeedLimit);
  // An unreadable id becomes 0 instead of dropping the share, and the unknown scope "team" reads
  // as service.
  EXPECT_EQ(out.shares[1].id, 0);
  EXPECT_EQ(out.shares[1].scope, ShareScope::service);
  EXPECT_FALSE(out.shares[1].lastUsedAt);
  EXPECT_EQ(out.shares[1].serviceId, "9");
  EXPECT_EQ(out.shares[1].granteeEmailMasked, "");
  EXPECT_FALSE(out.shares[1].speedLimitFor(std::nullopt));
  ASSERT_EQ(out.invites.size(), 1u);
  EXPECT_FALSE(out.invites[0].invitedEmailMasked);
  EXPECT_TRUE(out.invites[0].expiresAt);
  EXPECT_EQ(out.max, 7);
  // The text "7" is accepted above, yet the floating-point 7.0 is not, unlike a share's id, where
  // 3.9 is cut to 3.
  EXPECT_FALSE(OutgoingShares::fromJson({{"max", 7.0}}).max);
  EXPECT_FALSE(OutgoingShares::fromJson({{"max", "seven"}}).max);
  // The braces around {"a", 1} make a JSON object, not a list, so shares has the wrong type and
  // reads as empty.
  EXPECT_TRUE(OutgoingShares::fromJson({{"shares", {{"a", 1}}}}).isEmpty());
  EXPECT_FALSE(ShareRevokeResult::fromJson({{"rekey_recommended", "true"}}).rekeyRecommended);
  EXPECT_TRUE(ShareRevokeResult::fromJson({{"rekey_recommended", true}}).rekeyRecommended);
}

TEST(ShareRecords, PreviewAndClaimReadTheirListsLeniently) {
  const SharePreview preview = SharePreview::fromJson(
      {{"scope", "Account"},
       {"services",
        {{{"id", 1486}, {"location", "Frankfurt"}, {"protocols", {"WireGuard", 5}}}, 4}}});
  EXPECT_EQ(preview.scope, ShareScope::account);
  EXPECT_EQ(preview.ownerEmailMasked, "");
  ASSERT_EQ(preview.services.size(), 1u);
  EXPECT_EQ(preview.services[0].id, "1486");
  // The numeric protocol is kept as text, whereas the bare 4 among the services is dropped, since
  // a service must be an object.
  EXPECT_EQ(preview.services[0].protocols, (std::vector<std::string>{"WireGuard", "5"}));
  const ShareClaimResult claim =
      ShareClaimResult::fromJson({{"id", "77"}, {"service_ids", {1, "b"}}});
  EXPECT_EQ(claim.shareId, 77);
  EXPECT_EQ(claim.scope, ShareScope::service);
  EXPECT_EQ(claim.serviceIds, (std::vector<std::string>{"1", "b"}));
  EXPECT_EQ(ShareClaimResult::fromJson({{"share_id", 5}, {"id", 6}}).shareId, 5);
}

}  // namespace
}  // namespace quelvo

namespace quelvo {
namespace {

TEST(ShareAppLinks, AnAppLinkCarriesATokenOfTheTokenShape) {
  const std::string token32(32, 'a'), token64(64, 'B');
  // The limits are 32 and 64 characters, so 31 and 65 fall just outside; the mixed sample has 16 +
  // 20 = 36. A further path segment spoils the link, a query does not.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"quelvovpn://s/" + token32, token32},
      {"quelvovpn://s/" + token64, token64},
      {"quelvovpn://s/Quelvo_Sim-Share" + std::string(20, '0'),
       "Quelvo_Sim-Share" + std::string(20, '0')},
      {"quelvovpn://s/" + std::string(31, 'a'), std::nullopt},
      {"quelvovpn://s/" + std::string(65, 'a'), std::nullopt},
      {"quelvovpn://s/" + token32 + "/x", std::nullopt},
      {"quelvovpn://s/" + token32 + "?a=1", token32},
      {"quelvovpn://r/" + token32, std::nullopt},
      {"https://elsewhere.test/s/" + token32, std::nullopt},
  };
  for (const auto& [link, token] : cases) EXPECT_EQ(ShareLinks::tokenFromText(link), token) << link;
}

}  // namespace
}  // namespace quelvo
