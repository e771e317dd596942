#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "foundation/base64.h"
#include "foundation/json_util.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"

namespace quelvo {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kKeyId = "kestrix-test-key-01";
constexpr const char* kDomain = "QUELVO-TEST-DOMAIN-LINE\n";

// A throw-away signing key trusted while the fixture lives.
class KestrixEnvelopeTest : public ::testing::Test {
 protected:
  KestrixEnvelopeTest() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(publicKey_, secretKey_);
    const std::string pk(reinterpret_cast<const char*>(publicKey_), sizeof publicKey_);
    trust_.emplace(KestrixSigningKeys{{{kKeyId, base64Encode(pk)}}, kDomain});
  }

  std::string sign(const std::string& message) const {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secretKey_);
    return std::string(reinterpret_cast<const char*>(signature), sizeof signature);
  }

  json payload(WallTime expires) const {
    return {{"protocol", "quelvo-kestrix"},
            {"profile_schema_version", 1},
            {"wire_major", 1},
            {"subsystem", "quelvo-kestrix"},
            {"issued_at", "2030-01-01T00:00:00Z"},
            {"expires_at", isoUtc(expires)},
            {"endpoint", {{"host", "203.0.113.5"}, {"port", 443}}}};
  }

  std::string envelope(const std::string& payloadText,
                       std::optional<std::string> signature = std::nullopt,
                       const char* keyId = kKeyId) const {
    return json{{"schema_version", 1},
                {"key_id", keyId},
                {"payload", base64Encode(payloadText)},
                {"signature", base64Encode(signature.value_or(sign(kDomain + payloadText)))}}
        .dump();
  }

  WallTime now_ =
      std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());

 private:
  unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey_[crypto_sign_SECRETKEYBYTES];
  std::optional<KestrixSigningKeysOverride> trust_;
};

TEST_F(KestrixEnvelopeTest, VerificationTable) {
  const std::string good = payload(now_ + 3600s).dump();
  const std::string signature = sign(kDomain + good);
  json wireMajor = payload(now_ + 3600s);
  wireMajor["wire_major"] = 2;
  json subsystem = payload(now_ + 3600s);
  subsystem["subsystem"] = "other";
  json noExpiry = payload(now_ + 3600s);
  noExpiry.erase("expires_at");
  std::string changed = good;
  changed[changed.find("443")] = '5';

  struct Case {
    const char* name;
    std::string envelope;
    std::string error;  // empty: verifies
  };
  const std::vector<Case> cases = {
      {"good", envelope(good), ""},
      {"expires exactly now", envelope(payload(now_).dump()), ""},
      {"63-byte signature", envelope(good, signature.substr(0, 63)),
       std::string(kKestrixInvalidEnvelope)},
      {"65-byte signature", envelope(good, signature + "x"), std::string(kKestrixInvalidEnvelope)},
      {"schema version 2",
       [&] {
         json e = json::parse(envelope(good));
         e["schema_version"] = 2;
         return e.dump();
       }(),
       std::string(kKestrixInvalidEnvelope)},
      {"schema version as text",
       [&] {
         json e = json::parse(envelope(good));
         e["schema_version"] = "1";
         return e.dump();
       }(),
       std::string(kKestrixInvalidEnvelope)},
      {"unknown key id", envelope(good, std::nullopt, "kestrix-other-key-1"),
       std::string(kKestrixUnknownSigningKey)},
      {"one payload byte changed", envelope(changed, signature),
       std::string(kKestrixInvalidSignature)},
      {"signed without the domain line", envelope(good, sign(good)),
       std::string(kKestrixInvalidSignature)},
      {"wire major 2", envelope(wireMajor.dump()), std::string(kKestrixInvalidOrExpired)},
      {"other subsystem", envelope(subsystem.dump()), std::string(kKestrixInvalidOrExpired)},
      {"no expiry", envelope(noExpiry.dump()), std::string(kKestrixInvalidOrExpired)},
      {"expired a second ago", envelope(payload(now_ - 1s).dump()),
       std::string(kKestrixInvalidOrExpired)},
  };
  for (const auto& c : cases) {
    const auto result = KestrixVPNProtocol::verifyEnvelope(c.envelope, now_);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
      EXPECT_EQ(result.value()["endpoint"]["port"], 443) << c.name;
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error().message, c.error) << c.name;
    }
  }
}

TEST_F(KestrixEnvelopeTest, SignedPayloadMustBeUtf8JsonObject) {
  for (const std::string& bad : {std::string("\xff\xfe{}"), std::string("[1]"), std::string("{")}) {
    const auto result = KestrixVPNProtocol::verifyEnvelope(envelope(bad), now_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message.rfind("KESTRIX", 0), std::string::npos)
        << result.error().message;
  }
}

TEST_F(KestrixEnvelopeTest, StructureBoundsAndDescriptors) {
  EXPECT_TRUE(KestrixVPNProtocol::hasEnvelope(envelope("{}")));
  EXPECT_FALSE(KestrixVPNProtocol::hasEnvelope(std::nullopt));
  EXPECT_FALSE(KestrixVPNProtocol::hasEnvelope(
      R"({"schema_version":1,"key_id":"x","payload":"e30=","signature":"!!"})"));
  std::string oversized = envelope("{}");
  oversized.insert(1, kKestrixMaxEnvelopeChars + 1 - oversized.size(), ' ');
  ASSERT_EQ(oversized.size(), kKestrixMaxEnvelopeChars + 1);
  EXPECT_FALSE(KestrixVPNProtocol::hasEnvelope(oversized));
  EXPECT_FALSE(
      KestrixVPNProtocol::hasEnvelope(std::string(100000, '[') + std::string(100000, ']')));

  const std::string descriptor =
      R"({"protocol":"quelvo-kestrix","profile_schema_version":1,"enrollment_required":true})";
  EXPECT_TRUE(KestrixVPNProtocol::isEnrollmentDescriptor(descriptor));
  EXPECT_FALSE(KestrixVPNProtocol::isEnrollmentDescriptor(
      R"({"protocol":"quelvo-kestrix","profile_schema_version":1,"enrollment_required":false})"));
  EXPECT_FALSE(KestrixVPNProtocol::isEnrollmentDescriptor(
      R"({"protocol":"quelvo-kestrix","profile_schema_version":"1","enrollment_required":true})"));
  std::string padded = descriptor;
  padded.insert(1, kKestrixMaxDescriptorChars - padded.size(), ' ');
  EXPECT_TRUE(KestrixVPNProtocol::isEnrollmentDescriptor(padded));
  padded.insert(1, " ");
  EXPECT_FALSE(KestrixVPNProtocol::isEnrollmentDescriptor(padded)) << "4097 characters";
}

TEST(KestrixSigningKeysTest, EnvironmentReplacesTheBuiltInTable) {
  const std::string key = base64Encode(std::string(32, '\x07'));
  const std::string table = json{{"kestrix-dev-key-001", key}, {"short", key}}.dump();
  const auto keys = KestrixSigningKeys::fromEnvironment([&](const char* name) -> const char* {
    if (std::string_view(name) == "QUELVO_KESTRIX_SIGNING_KEYS") return table.c_str();
    if (std::string_view(name) == "QUELVO_KESTRIX_DOMAIN") return "QUELVO-DEV-DOMAIN-LINE1";
    return nullptr;
  });
  EXPECT_EQ(keys.keys, (std::map<std::string, std::string>{{"kestrix-dev-key-001", key}}));
  EXPECT_EQ(keys.domainLine, "QUELVO-DEV-DOMAIN-LINE1\n");

  const auto builtIn =
      KestrixSigningKeys::fromEnvironment([](const char*) -> const char* { return "{"; });
  ASSERT_EQ(builtIn.keys.size(), 1u);
  EXPECT_EQ(builtIn.keys.begin()->first.size(), kKestrixKeyIdChars);
  EXPECT_EQ(builtIn.domainLine.size(), kKestrixDomainLineBytes);
}

}  // namespace
}  // namespace quelvo
