#include "services/my_api/mirror_pins.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>

#include "endpoint_fixture.h"
#include "fakes/fake_backend.h"
#include "foundation/base64.h"
#include "services/my_api/nopay_spki.h"
#include "test_pki.h"
#include "test_resolver.h"

namespace quelvo {
namespace {

using fakes::FakeBackend;
using fakes::FakeResponse;
using testing::TestCert;
using testing::TestPki;

std::string pinOfPem(const std::string& pem) {
  GTlsCertificate* c = g_tls_certificate_new_from_pem(pem.c_str(), -1, nullptr);
  GByteArray* der = nullptr;
  g_object_get(c, "certificate", &der, nullptr);
  auto pin =
      NopaySpki::sha256Base64(std::string(reinterpret_cast<const char*>(der->data), der->len));
  g_byte_array_unref(der);
  g_object_unref(c);
  return pin.value_or("");
}

// The pin as openssl computes it from the key alone.
std::string opensslPin(TestPki& pki, const std::string& keyFile) {
  const std::string pub = keyFile + ".pub.der";
  const gchar* argv[] = {"openssl",  "pkey", "-in",  keyFile.c_str(), "-pubout",
                         "-outform", "DER",  "-out", pub.c_str(),     nullptr};
  gint status = 0;
  EXPECT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                           nullptr, nullptr, nullptr, nullptr, &status, nullptr));
  gchar* bytes = nullptr;
  gsize len = 0;
  g_file_get_contents(pub.c_str(), &bytes, &len, nullptr);
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes), static_cast<gssize>(len));
  guint8 digest[32];
  gsize size = sizeof digest;
  g_checksum_get_digest(sum, digest, &size);
  g_checksum_free(sum);
  g_free(bytes);
  (void)pki;
  return base64Encode(std::string_view(reinterpret_cast<const char*>(digest), size));
}

TEST(NopaySpki, ThePinIsTheKeysDigestWhateverTheCertificateVersion) {
  TestPki pki;
  const std::string key = pki.newKey("mirror");
  const TestCert v3 = pki.selfSigned(key, "eu.mirror.test", {"DNS:eu.mirror.test"});
  const TestCert v1 = pki.selfSignedV1(key, "eu.mirror.test");
  const auto expected = opensslPin(pki, key);
  ASSERT_EQ(expected.size(), 44u);
  EXPECT_EQ(NopaySpki::sha256Base64(TestPki::der(v3)), expected);
  EXPECT_EQ(NopaySpki::sha256Base64(TestPki::der(v1)), expected);
  // The key element is a view into the certificate, header included.
  const std::string der = TestPki::der(v3);
  const auto spki = NopaySpki::extract(der);
  ASSERT_TRUE(spki);
  EXPECT_GE(spki->data(), der.data());
  EXPECT_EQ(static_cast<unsigned char>(spki->front()), 0x30);
}

TEST(NopaySpki, MalformedCertificatesYieldNoPin) {
  TestPki pki;
  const std::string good = TestPki::der(pki.selfSigned(pki.newKey("k"), "a.test", {}));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"one byte", "\x30"},
      {"length beyond the bytes", std::string("\x30\x05\x01\x02", 4)},
      {"indefinite length", std::string("\x30\x80\x00\x00", 4)},
      {"five length octets", std::string("\x30\x85\x00\x00\x00\x00\x01\x00", 8)},
      {"high tag number", std::string("\x3f\x01\x00", 3)},
      {"not a sequence", std::string("\x04\x02\x30\x00", 4)},
      {"truncated certificate", good.substr(0, good.size() / 2)},
      {"certificate announcing more than it holds", good.substr(0, good.size() - 1)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(NopaySpki::sha256Base64(c.bytes)) << c.name;
  }
  EXPECT_TRUE(NopaySpki::sha256Base64(good));
}

TEST(NopaySpki, PinsCompareWithoutPaddingAndBlanks) {
  const std::string pin = "k2v8q3Xj9YbQx1m0Vw7cZtR5aHn4sLpE6uGdFyKoB3M=";
  EXPECT_TRUE(NopaySpki::samePin(pin, "k2v8q3Xj9YbQx1m0Vw7cZtR5aHn4sLpE6uGdFyKoB3M"));
  EXPECT_TRUE(NopaySpki::samePin("  " + pin + "\n", pin));
  EXPECT_FALSE(NopaySpki::samePin(pin, "K2v8q3Xj9YbQx1m0Vw7cZtR5aHn4sLpE6uGdFyKoB3M="));
  EXPECT_FALSE(NopaySpki::samePin(pin, pin.substr(0, 40)));
  EXPECT_FALSE(NopaySpki::samePin(pin, ""));
}

class MirrorPinTest : public testing::EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    key = pki.newKey("mirror");
    cert = pki.selfSigned(key, "eu.mirror.test", {"DNS:eu.mirror.test"});
    tls = TestPki::load(cert);
    config.domainSuffixes = {".mirror.test", ".second.test"};
    config.pins = {"Qm7pT2rW9xLc4vN8bJ1hZs6dK3fY0aUe5gRiXoHnC2w=", pinOfPem(cert.pem)};
    config.port = 443;
  }
  void TearDown() override {
    g_object_unref(tls);
    EndpointTest::TearDown();
  }
  WallTime notBefore() const { return validity(g_tls_certificate_get_not_valid_before(tls)); }
  WallTime notAfter() const { return validity(g_tls_certificate_get_not_valid_after(tls)); }
  static WallTime validity(GDateTime* t) {
    const auto s = std::chrono::seconds(g_date_time_to_unix(t));
    g_date_time_unref(t);
    return WallTime(s);
  }
  bool accepts(const std::string& host, int port = 443, std::optional<WallTime> at = {}) {
    return acceptsMirrorSubdomainCertificate(tls, host, port, config,
                                             at.value_or(notBefore() + std::chrono::hours(1)));
  }

  TestPki pki;
  std::string key;
  TestCert cert;
  GTlsCertificate* tls = nullptr;
  MirrorPinConfig config;
};

TEST_F(MirrorPinTest, OnlySingleLabelSubdomainsOfTheMirrorDomainsOnThePinnedPortPass) {
  const struct {
    std::string host;
    int port;
    bool accepted;
  } cases[] = {
      {"eu.mirror.test", 443, true},
      {"EU.Mirror.TEST", 443, true},
      {"ru-2.second.test", 443, true},
      {"mirror.test", 443, false},
      {"a.b.mirror.test", 443, false},
      {"-eu.mirror.test", 443, false},
      {"e_u.mirror.test", 443, false},
      {std::string(64, 'a') + ".mirror.test", 443, false},
      {std::string(63, 'a') + ".mirror.test", 443, true},
      {"eu.mirror.test.evil", 443, false},
      {"eumirror.test", 443, false},
      {"eu.mirror.test", 8443, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accepts(c.host, c.port), c.accepted) << c.host << ":" << c.port;
  }
}

TEST_F(MirrorPinTest, TheKeyMustMatchAPinAndTheCertificateMustBeValidNow) {
  EXPECT_TRUE(accepts("eu.mirror.test", 443, notBefore()));
  EXPECT_TRUE(accepts("eu.mirror.test", 443, notAfter()));
  EXPECT_FALSE(accepts("eu.mirror.test", 443, notBefore() - std::chrono::seconds(1)));
  EXPECT_FALSE(accepts("eu.mirror.test", 443, notAfter() + std::chrono::seconds(1)));
  config.pins = {"Qm7pT2rW9xLc4vN8bJ1hZs6dK3fY0aUe5gRiXoHnC2w="};
  EXPECT_FALSE(accepts("eu.mirror.test"));
}

// The real TLS handshake: the fake backend's self-signed certificate, reached under mirror names
// that resolve to loopback, with the pinned port set to the backend's own port.
class MirrorPinHandshakeTest : public testing::EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    backend = FakeBackend::started({.bases = 1, .tls = true});
    // The certificate is valid from the second it was made: the fake wall clock starts after that.
    clock.setWallClock(std::chrono::system_clock::now());
    backend->on("GET", "/health", FakeResponse::success());
    config = EndpointConfig::builtIn();
    config.mirrorPins.domainSuffixes = {".mirror.test"};
    config.mirrorPins.pins = {pinOfPem(backend->certificatePem())};
    config.mirrorPins.port = backend->port();
    EndpointConfig::setCurrentForTest(config);
  }
  bool healthy(const std::string& host) {
    return await(
        ApiEndpoint::_probe("https://" + host + ":" + std::to_string(backend->port()) + "/api"));
  }

  testing::ScopedLoopbackResolver resolver;
  std::unique_ptr<FakeBackend> backend;
  EndpointConfig config;
};

TEST_F(MirrorPinHandshakeTest, APinnedSelfSignedMirrorIsReachedAndOthersAreRefused) {
  EXPECT_TRUE(healthy("eu.mirror.test"));
  EXPECT_FALSE(healthy("a.b.mirror.test"));
  EXPECT_FALSE(healthy("eu.elsewhere.test"));
  EXPECT_EQ(backend->requests("/health").size(), 1u);

  config.mirrorPins.port = 443;
  EndpointConfig::setCurrentForTest(config);
  EXPECT_FALSE(healthy("eu.mirror.test"));

  config.mirrorPins.port = backend->port();
  config.mirrorPins.pins = {"Qm7pT2rW9xLc4vN8bJ1hZs6dK3fY0aUe5gRiXoHnC2w="};
  EndpointConfig::setCurrentForTest(config);
  EXPECT_FALSE(healthy("eu.mirror.test"));
  EXPECT_EQ(backend->requests("/health").size(), 1u);
}

}  // namespace
}  // namespace quelvo
