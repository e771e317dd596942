/*
 * Checks how records parsed from service JSON treat good, odd and broken input: protocol artifacts
 * and their bundles, service protocols, provisioning progress and share load. Small builders make
 * an artifact entry whose digest matches its bytes, or a PNG header of a chosen size, and tests
 * then spoil single properties. Parsing is largely lenient, so a bad entry can survive as an
 * invalid record or fall back to a default, and the verdict comes from later calls such as
 * verifiedBytes or isValid. Several records are also written with toJson and read again, which
 * must give an equal record.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/base64.h"
#include "foundation/scheduler.h"
#include "foundation/sha256.h"
#include "models/protocol_artifact.h"
#include "models/service_protocol.h"
#include "models/service_provisioning.h"
#include "models/share_load.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// Content and digest come from the same bytes, so the entry agrees with itself. A case that
// expects a refusal has to break something else, or change a field afterwards.
RecordJson artifactJson(const std::string& kind, const std::string& bytes,
                        const std::string& mediaType, const std::string& fileName) {
  return {{"kind", kind},
          {"encoding", "base64"},
          {"content_base64", base64Encode(bytes)},
          {"media_type", mediaType},
          {"file_name", fileName},
          {"sha256", sha256Hex(bytes)}};
}

// Fixes the schema version to "1"; the case for an unsupported schema calls fromJson itself to
// pass "2".
ProtocolArtifact artifact(const std::string& kind, const std::string& bytes,
                          const std::string& mediaType, const std::string& fileName) {
  return ProtocolArtifact::fromJson(artifactJson(kind, bytes, mediaType, fileName), "1");
}

// Builds 33 bytes: 8 of signature, 8 of chunk length and type, 8 of width and height, and 9 zeros.
// No pixel data follows, so the accepted case also shows that verification does not need any.
std::string png(uint32_t width, uint32_t height) {
  std::string b = "\x89PNG\r\n\x1a\n";
  // The explicit length is required because the literal starts with zero bytes; without it the
  // string would come out empty.
  b += std::string("\0\0\0\x0dIHDR", 8);
  for (const uint32_t v : {width, height}) {
    // PNG stores numbers with the highest byte first: 4000 is 0x0FA0 and becomes 00 00 0F A0.
    for (int shift = 24; shift >= 0; shift -= 8)
      b.push_back(static_cast<char>((v >> shift) & 0xff));
  }
  // Fills the 5 header bytes that follow the two sizes and the 4 checksum bytes, so the checksum
  // is zero and not computed.
  b += std::string(9, '\0');
  return b;
}

// The two large PNG rows bracket the pixel limit: 4000 x 4000 is 16,000,000 and verifies, 4096 x
// 4096 is 16,777,216 and does not.
TEST(ProtocolArtifacts, VerificationChecksEveryRule) {
  struct Case {
    const char* what;
    ProtocolArtifact a;
    bool verifies;
  };
  ProtocolArtifact upperDigest = artifact("client_conf", "[Interface]", "text/plain", "wg.conf");
  // The field is changed after parsing, so verifiedBytes itself has to accept capitals and the
  // prefix.
  for (char& c : upperDigest.sha256) c = static_cast<char>(toupper(c));
  upperDigest.sha256 = "SHA256:" + upperDigest.sha256;
  // Digest, name and media type all fit the content "x"; what differs from the other entries is
  // the data_base64 key and the absent encoding.
  ProtocolArtifact dataKey = ProtocolArtifact::fromJson({{"kind", "client_conf"},
                                                         {"data_base64", base64Encode("x")},
                                                         {"media_type", "text/plain"},
                                                         {"file_name", "a.conf"},
                                                         {"sha256", sha256Hex("x")}},
                                                        "1");
  const Case cases[] = {
      {"a plain config", artifact("client_conf", "[Interface]", "text/plain", "wg.conf"), true},
      {"an upper-case prefixed digest", upperDigest, true},
      {"a wrong digest",
       [] {
         auto a = artifact("client_conf", "[Interface]", "text/plain", "wg.conf");
         // A well-formed digest of other bytes, so the comparison has to fail and not the digest's
         // format.
         a.sha256 = sha256Hex("other");
         return a;
       }(),
       false},
      {"a zero byte in text",
       artifact("client_conf", std::string("a\0b", 3), "text/plain", "wg.conf"), false},
      {"text that is not UTF-8", artifact("client_conf", "\xff\xfe", "text/plain", "wg.conf"),
       false},
      {"a png within bounds", artifact("client_png", png(4000, 4000), "image/png", "qr.png"), true},
      {"a png of too many pixels", artifact("client_png", png(4096, 4096), "image/png", "qr.png"),
       false},
      {"bytes that are no png", artifact("client_png", std::string(40, 'x'), "image/png", "qr.png"),
       false},
      {"the wrong ending for the kind",
       artifact("config_json", "{}", "application/json", "config.txt"), false},
      {"the wrong media type for the kind",
       artifact("config_json", "{}", "text/plain", "config.json"), false},
      {"a reserved device name", artifact("return_txt", "x", "text/plain", "con.txt"), false},
      {"a path in the file name", artifact("return_txt", "x", "text/plain", "../a.txt"), false},
      {"content without an encoding", dataKey, false},
      {"an unsupported schema",
       ProtocolArtifact::fromJson(artifactJson("x", "y", "text/plain", "y.txt"), "2"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.verifiedBytes().has_value(), c.verifies);
  }
}

TEST(ProtocolArtifacts, FileNamesAreSanitised) {
  // Separators and characters outside the allowed set become one underscore each, even a two-byte
  // letter, while leading dots and trailing dots or spaces go. A device name gets an underscore in
  // front, and an empty name a default. The last row has 200 characters and is cut to 120 by
  // shortening the stem, so the ending survives.
  const std::pair<std::string, std::string> cases[] = {
      {"quelvo-peer1.conf", "quelvo-peer1.conf"},
      {"con.txt", "_con.txt"},
      {"..\\/etc/passwd", "__etc_passwd"},
      {"my file .conf", "my file_.conf"},
      {"name. . ", "name"},
      {"", "quelvo-vpn-config"},
      {"Ä<b>.txt", "__b_.txt"},
      {std::string(195, 'a') + ".conf", std::string(115, 'a') + ".conf"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(ProtocolArtifact::sanitizedFileName(input), expected) << input;
}

TEST(ProtocolArtifacts, BundleFormsAndWholeBundleValidity) {
  // The result is optional: payloads without a bundle give none. Callers that use the arrow
  // directly rely on a bundle being there.
  const auto bundleOf = [](const std::string& json) {
    return ProtocolArtifactBundle::fromProtocolJson(RecordJson::parse(json));
  };
  const std::string conf =
      artifactJson("client_conf", "[Interface]", "text/plain", "wg.conf").dump();
  const std::string png1 = artifactJson("client_png", png(10, 10), "image/png", "QR.png").dump();
  EXPECT_TRUE(
      bundleOf(
          R"({"artifact_contract_version":"v1","client_artifact_bundle":{"schema_version":"1","artifacts":[)" +
          conf + "]}}")
          ->isValid());
  // The two version fields disagree, "1" against "2", and the record keeps a marker in place of
  // either one.
  EXPECT_EQ(
      bundleOf(R"({"artifact_contract_version":"1","artifact_schema_version":"2","artifacts":[]})")
          ->schemaVersion,
      kBundleVersionMismatch);
  // A version that is present but null still makes a bundle, with the text "null" as its version,
  // so it counts as invalid and not as absent.
  const auto nullVersion = bundleOf(R"({"artifact_schema_version":null})");
  ASSERT_TRUE(nullVersion);
  EXPECT_EQ(nullVersion->schemaVersion, "null");
  EXPECT_FALSE(nullVersion->isValid());
  // A map of plain strings is the older form, which is no bundle at all; ServiceProtocol exports
  // those entries by another route.
  EXPECT_FALSE(bundleOf(R"({"artefacts":{"peer1_conf":"W0ludGVyZmFjZV0="}})"));
  // Kinds fall back to the map keys of an object payload; entries that are no objects are marked.
  RecordJson unnamed = artifactJson("client_conf", "[Interface]", "text/plain", "wg.conf");
  unnamed.erase("kind");
  const auto keyed =
      bundleOf(R"({"artefacts":{"Client_Conf":)" + unnamed.dump() + R"(,"other":"text"}})");
  ASSERT_EQ(keyed->artifacts.size(), 2u);
  // The key Client_Conf is lowered to serve as the kind.
  EXPECT_EQ(keyed->artifacts[0].kind, "client_conf");
  EXPECT_EQ(keyed->artifacts[1].kind, "__invalid_1");
  EXPECT_FALSE(keyed->isValid());
  EXPECT_TRUE(
      bundleOf(R"({"artifact_contract_version":"1","artifacts":[)" + conf + "," + png1 + "]}")
          ->isValid());
  // The same entry twice repeats both kind and file name, which spoils the whole bundle although
  // each entry is fine alone.
  EXPECT_FALSE(
      bundleOf(R"({"artifact_contract_version":"1","artifacts":[)" + conf + "," + conf + "]}")
          ->isValid());
  const std::string sameNameOtherCase =
      artifactJson("client_png", png(10, 10), "image/png", "WG.CONF.png").dump();
  const std::string confUpper =
      artifactJson("peer1_conf", "[Peer]", "text/plain", "QR.PNG.conf").dump();
  EXPECT_TRUE(bundleOf(R"({"artifact_contract_version":"1","artifacts":[)" + sameNameOtherCase +
                       "," + confUpper + "]}")
                  ->isValid());
  // Kinds differ here, but QR.png and qr.PNG are the same name once letter case is ignored.
  const std::string png2 = artifactJson("peer1_png", png(10, 10), "image/png", "qr.PNG").dump();
  EXPECT_FALSE(
      bundleOf(R"({"artifact_contract_version":"1","artifacts":[)" + png1 + "," + png2 + "]}")
          ->isValid());
  // Kinds and names are all distinct, so the refusal of these 33 entries does not come from
  // duplicates.
  std::string many;
  for (int i = 0; i < 33; ++i) {
    many +=
        (i ? "," : "") +
        artifactJson("k" + std::to_string(i), "x", "text/plain", std::to_string(i) + ".txt").dump();
  }
  EXPECT_FALSE(
      bundleOf(R"({"artifact_contract_version":"1","artifacts":[)" + many + "]}")->isValid());
}

TEST(ServiceProtocolRecord, LegacyArtefactsAreExportedAndRecordsRoundTrip) {
  // The id is trimmed, and the number 5 is dropped while both strings stay, giving two artefacts.
  // Only one can be exported, because "***" is not base64.
  const auto p = ServiceProtocol::fromJson(RecordJson::parse(
      R"({"id":" WireGuard ","artefacts":{"peer1_conf":"W0ludGVyZmFjZV0=","broken":"***","n":5}})"));
  EXPECT_EQ(p.identifier(), "WireGuard");
  EXPECT_EQ(p.effectiveClientProtocol(), "wireguard");
  EXPECT_FALSE(p.clientArtifactBundle);
  ASSERT_EQ(p.artefacts.size(), 2u);
  const auto exported = p.exportableArtifacts();
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(exported[0].fileName, "quelvo-peer1_conf.conf");
  EXPECT_EQ(p.firstArtefactByKeys({"missing", "peer1_conf"}), "W0ludGVyZmFjZV0=");
  EXPECT_EQ(ServiceProtocol::fromJson(p.toJson()), p);
  const auto strongswan = ServiceProtocol::fromJson(RecordJson::parse(R"({"name":"strongSwan"})"));
  EXPECT_TRUE(strongswan.clientProtocol.has_value());
  EXPECT_EQ(ServiceProtocol::fromJson(strongswan.toJson()), strongswan);
  // An object under artefact_kinds throws, unlike the bad artefact value above, which is just
  // dropped.
  EXPECT_THROW(ServiceProtocol::fromJson(RecordJson::parse(R"({"artefact_kinds":{}})")),
               RecordTypeError);
}

TEST(ServiceProvisioningRecord, ElapsedTimeKeepsGrowingFromTheReception) {
  ScopedFakeScheduler clock;
  const auto now = clock.wallNow();
  const auto at = [&](const std::string& json) {
    return ServiceProvisioning::fromJson(RecordJson::parse(json)).value();
  };
  const auto received30sAgo =
      at(R"({"elapsed_seconds":120,"received_at":")" + isoUtc(now - 30s) + "\"}");
  // 120 seconds reported plus 30 since reception.
  EXPECT_EQ(received30sAgo.elapsedAt(now), 150s);
  const auto started =
      at(R"({"started_at":"2026-01-01T00:00:00Z","received_at":"2026-01-01T00:10:00Z"})");
  EXPECT_EQ(started.elapsedAt(started.receivedAt), 600s);
  EXPECT_EQ(started.elapsedAt(started.receivedAt + 60s), 660s);
  EXPECT_EQ(started.elapsedAt(started.receivedAt - 60s), 600s);  // a clock set back never lowers it
  const auto startedLater =
      at(R"({"started_at":"2026-01-01T00:20:00Z","received_at":"2026-01-01T00:10:00Z"})");
  // A start ten minutes after the reception gives zero, not minus 600 seconds.
  EXPECT_EQ(startedLater.elapsedAt(startedLater.receivedAt), 0s);
  const auto nothing = at(R"({"overdue":true})");
  EXPECT_FALSE(nothing.elapsedAt(now));
  // The overdue flag counts by itself, even with no elapsed time known.
  EXPECT_TRUE(nothing.isOverdueAt(now));
  EXPECT_EQ(nothing.receivedAt, now);
  EXPECT_FALSE(at("{}").isOverdueAt(now));
  // Zero is no usable limit and gives the default of 1800 seconds.
  EXPECT_EQ(at(R"({"overdue_after_seconds":0})").overdueAfter, 1800s);
  // An unknown estimate wins over the number beside it and reads as zero, whereas a missing one
  // reads as 900 seconds.
  EXPECT_EQ(at(R"({"eta_known":false,"eta_seconds":600})").eta, 0s);
  EXPECT_EQ(at("{}").eta, 900s);
  EXPECT_EQ(at(R"({"elapsed_seconds":"75"})").elapsed, 75s);
  EXPECT_FALSE(at(R"({"elapsed_seconds":-5})").elapsed);
  EXPECT_FALSE(at(R"({"elapsed_seconds":"abc"})").elapsed);
  // Spans longer than the clock counts read as absent; dates at its ends never wrap the elapsed.
  EXPECT_FALSE(at(R"({"elapsed_seconds":9223372036854775807})").elapsed);
  EXPECT_EQ(at(R"({"eta_seconds":9223372036854775807})").eta, 900s);
  const auto ancient = at(R"({"started_at":"1012-12-23","received_at":"9999-12-31"})");
  EXPECT_EQ(ancient.elapsedAt(ancient.receivedAt), std::chrono::duration_cast<std::chrono::seconds>(
                                                       std::chrono::system_clock::duration::max()));
  EXPECT_FALSE(at(R"({"sibling_region":"   "})").siblingRegion);
  // 1500 seconds plus 100 is exactly 1600, so reaching the limit already counts as overdue.
  EXPECT_TRUE(
      at(R"({"elapsed_seconds":1500,"overdue_after_seconds":1600})").isOverdueAt(now + 100s));
  const auto roundTrip = at(R"({"eta_known":false,"elapsed_seconds":3})");
  EXPECT_EQ(ServiceProvisioning::fromJson(roundTrip.toJson()), roundTrip);
  // Written back to the cache, fractions of a millisecond included: the clock runs on unchanged.
  const auto fine = at(
      R"({"started_at":"2026-01-01T00:00:00.000250Z","received_at":"2026-01-01T03:10:00.123456+03:00"})");
  const auto fineBack = ServiceProvisioning::fromJson(fine.toJson()).value();
  EXPECT_EQ(fineBack, fine);
  // The offset is folded into UTC, 03:10 at +03:00 becoming 00:10, and all six decimals are kept.
  EXPECT_EQ(fineBack.toJson()["received_at"], "2026-01-01T00:10:00.123456Z");
  EXPECT_FALSE(ServiceProvisioning::fromJson(RecordJson::parse("[]")));
}

TEST(ShareLoadRecord, BadValuesFallBackAndPercentagesAreClamped) {
  const auto load = ShareLoad::fromJson(RecordJson::parse(
      R"({"guests":"4","now_pct":140,"peak_24h_pct":-3,"yellow_pct":"x","hourly":[1,"2","n",3.7],)"
      R"("max_invitations":"5","kestrix_count_semantics":7,"measured":"true"})"));
  ASSERT_TRUE(load);
  EXPECT_EQ(load->guests, 4);
  EXPECT_EQ(load->nowPct, 100);
  EXPECT_EQ(load->peak24hPct, 0);
  EXPECT_EQ(load->yellowPct, 60);
  // An unreadable hour becomes -1 instead of being left out, so later hours keep their positions;
  // 3.7 is cut to 3.
  EXPECT_EQ(load->hourly, (std::vector<int64_t>{1, 2, -1, 3}));
  // Leniency differs by field: guests takes the text "4", but max_invitations does not take "5",
  // nor does measured take "true".
  EXPECT_FALSE(load->maxInvitations);
  EXPECT_FALSE(load->kestrixCountSemantics);
  EXPECT_FALSE(load->measured);
  EXPECT_EQ(load->zone(), ShareLoad::Zone::red);
  EXPECT_EQ(ShareLoad::fromJson(load->toJson()), load);
}

}  // namespace
}  // namespace quelvo
