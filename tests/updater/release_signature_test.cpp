/*
 * Checks ReleaseSignature::verify against signatures made by the real gpg, then against copies
 * changed in one chosen way. The fixture makes the shared test key the trusted one; the tests vary
 * digest, document, key, armour text and packet fields. For the last, SigFields takes a v4 packet
 * apart and packs it again with fresh lengths, so that a field can change size and the packet
 * still adds up. A separate test checks the built-in release key against its fingerprint.
 */
#include "services/update/release_signature.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "foundation/base64.h"
#include "gpg_key.h"
#include "services/update/release_key.h"

namespace quelvo {
namespace {

using testing::armorForTest;
using testing::dearmorForTest;
using testing::GpgKey;

const std::string kDocument = "{\"version\":\"1.4.0+130\",\"files\":[]}\n";

// The fields of a v4 signature packet, to change one and pack it again.
struct SigFields {
  std::string head;  // version, type, algorithms
  std::string hashed, unhashed, left16, mpi;

  static SigFields of(const std::string& packet) {
    const uint8_t c = uint8_t(packet[0]);
    size_t header;
    if (c & 0x40) {
      header = uint8_t(packet[1]) < 192 ? 2 : 3;
    } else {
      header = (c & 3) == 0 ? 2 : (c & 3) == 1 ? 3 : 5;
    }
    // The string must hold one packet and nothing more, since mpi takes everything to the end.
    // Lengths are big-endian: a hashed length of 29 puts the unhashed length at 4 + 2 + 29 = 35.
    const std::string body = packet.substr(header);
    SigFields f;
    f.head = body.substr(0, 4);
    size_t at = 4;
    const size_t h = (uint8_t(body[at]) << 8) | uint8_t(body[at + 1]);
    f.hashed = body.substr(at + 2, h);
    at += 2 + h;
    const size_t u = (uint8_t(body[at]) << 8) | uint8_t(body[at + 1]);
    f.unhashed = body.substr(at + 2, u);
    at += 2 + u;
    f.left16 = body.substr(at, 2);
    f.mpi = body.substr(at + 2);
    return f;
  }
  static std::string len16(size_t n) { return {char(n >> 8), char(n & 0xff)}; }
  std::string body() const {
    return head + len16(hashed.size()) + hashed + len16(unhashed.size()) + unhashed + left16 + mpi;
  }
  // New-format packet, two-octet length.
  std::string packet() const {
    const std::string b = body();
    // Two length octets cover bodies of 192 to 8383 bytes; a shorter body would wrap n, but a
    // 2048-bit RSA signature value alone takes about 256. For 307 bytes n is 115, giving 0xC0
    // 0x73.
    const size_t n = b.size() - 192;
    return std::string{char(0xC2), char((n >> 8) + 192), char(n & 0xff)} + b;
  }
};

class ReleaseSignatureTest : public ::testing::Test {
 protected:
  const GpgKey& key = GpgKey::shared();
  ReleaseKeyOverride trust{key.releaseKey()};
};

TEST_F(ReleaseSignatureTest, GpgSignaturesWithTheAcceptedHashesVerify) {
  for (const char* digest : {"SHA256", "SHA384", "SHA512"}) {
    EXPECT_TRUE(ReleaseSignature::verify(kDocument, key.sign(kDocument, digest))) << digest;
  }
  // key.sign throws if gpg fails, so a false here means that verify turned down a real signature
  // by the trusted key.
  for (const char* digest : {"SHA1", "SHA224"}) {
    EXPECT_FALSE(ReleaseSignature::verify(kDocument, key.sign(kDocument, digest))) << digest;
  }
  // Text mode (signature type 1) is not a signature over the document's bytes.
  EXPECT_FALSE(ReleaseSignature::verify(kDocument, key.sign(kDocument, "SHA256", true)));
}

TEST_F(ReleaseSignatureTest, AnyChangedByteOfTheDocumentFails) {
  const std::string sig = key.sign(kDocument);
  for (size_t i : {size_t(0), kDocument.size() / 2, kDocument.size() - 1}) {
    std::string changed = kDocument;
    changed[i] ^= 0x01;
    EXPECT_FALSE(ReleaseSignature::verify(changed, sig)) << i;
  }
  // An added byte leaves the signed text whole as a prefix, which the flips above do not cover.
  EXPECT_FALSE(ReleaseSignature::verify(kDocument + " ", sig));
}

TEST_F(ReleaseSignatureTest, AnotherKeyOrAnotherTrustedKeyFails) {
  const GpgKey& other = GpgKey::shared(2048, 1);
  EXPECT_FALSE(ReleaseSignature::verify(kDocument, other.sign(kDocument)));
  // The right key body with a wrong fingerprint is never trusted.
  ReleaseKey wrong = key.releaseKey();
  // Picks a digit that differs whatever the first one is. Key body and signature stay right, so
  // the fingerprint alone can cause the failure.
  wrong.fingerprint[0] = wrong.fingerprint[0] == 'A' ? 'B' : 'A';
  ReleaseKeyOverride mistrust(wrong);
  EXPECT_FALSE(ReleaseSignature::verify(kDocument, key.sign(kDocument)));
}

TEST_F(ReleaseSignatureTest, ArmourVariants) {
  const std::string sig = key.sign(kDocument);
  const auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
    // Steps past the inserted text: "\r\n" contains "\n", which would be found again without end.
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
      s.replace(p, from.size(), to);
    return s;
  };
  const std::string head = "-----BEGIN PGP SIGNATURE-----\n";
  const size_t headEnd = sig.find(head) + head.size();
  const size_t blank = sig.find("\n\n");
  std::string withVersion = sig;
  // "Version:" header and no blank separator before the data.
  withVersion.replace(headEnd, blank + 2 - headEnd, "Version: GnuPG v2\n");
  const size_t tail = sig.find("-----END");
  const std::string packet = dearmorForTest(sig);

  // The cut case keeps 38 characters after the blank line, not a multiple of 4. In the two-packet
  // case both copies are good, so their number is what must be refused.
  struct Case {
    const char* name;
    std::string armor;
    bool verifies;
  } cases[] = {
      {"as made", sig, true},
      {"CRLF line ends", replaceAll(sig, "\n", "\r\n"), true},
      {"version header without blank line", withVersion, true},
      {"surrounding text", "note\n  " + sig + "\ntrailer", true},
      {"no tail line", sig.substr(0, tail), false},
      {"cut in the data", sig.substr(0, blank + 40) + "\n-----END PGP SIGNATURE-----\n", false},
      {"no head line", sig.substr(headEnd), false},
      {"tail before head", "-----END PGP SIGNATURE-----\n" + sig.substr(0, tail), false},
      {"two packets", armorForTest(packet + packet), false},
      {"empty", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReleaseSignature::verify(kDocument, c.armor), c.verifies) << c.name;
}

TEST_F(ReleaseSignatureTest, PacketFieldsThatMustHold) {
  // The assertion below stops the test if repacking itself breaks a signature, as the expected
  // failures would then prove nothing.
  const SigFields original = SigFields::of(dearmorForTest(key.sign(kDocument)));
  // Repacked unchanged (new-format header) it still verifies.
  ASSERT_TRUE(ReleaseSignature::verify(kDocument, armorForTest(original.packet())));

  SigFields left = original;
  // These two bytes repeat the start of the digest and are not themselves signed, so the RSA check
  // would still pass.
  left.left16[0] ^= 0x55;

  // gpg puts the issuer key id (type 16) in the unhashed area: naming another key there fails
  // although the RSA check alone would pass; without any unhashed issuer it still verifies.
  SigFields issuer = original;
  const size_t at = issuer.unhashed.find(char(16));
  ASSERT_NE(at, std::string::npos);
  // The subpacket is a length, the type 16, then the key id, so at + 1 is the first byte of the
  // id.
  issuer.unhashed[at + 1] ^= 0x01;
  SigFields noUnhashed = original;
  noUnhashed.unhashed.clear();

  SigFields version3 = original;
  version3.head[0] = 3;

  std::string partial = original.packet();
  partial[1] = char(0xE1);  // a partial body length

  std::string badSubpacket = original.body();
  SigFields zeroLength = original;
  // A subpacket length counts its type octet, so 0 is malformed. The area length is written as 1,
  // so the outer layout still adds up.
  zeroLength.unhashed = std::string(1, '\0');

  // 0xC2 is new-format tag 2, a signature; 0xC6 is tag 6, a public key.
  struct Case {
    const char* name;
    std::string packet;
    bool verifies;
  } cases[] = {
      {"left 16 bits differ", left.packet(), false},
      {"issuer key id of another key", issuer.packet(), false},
      {"no unhashed subpackets", noUnhashed.packet(), true},
      {"version 3", version3.packet(), false},
      {"partial body length", partial, false},
      {"zero-length subpacket", zeroLength.packet(), false},
      {"trailing byte after the packet", original.packet() + std::string(1, '\0'), false},
      {"not a signature packet", std::string{char(0xC6)} + original.packet().substr(1), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReleaseSignature::verify(kDocument, armorForTest(c.packet)), c.verifies) << c.name;
  }
}

}  // namespace
}  // namespace quelvo

namespace quelvo {
namespace {

// A built-in key whose fingerprint does not match its body would make every release fail.
TEST(ReleaseKey, TheBuiltInKeyMatchesItsFingerprint) {
  const ReleaseKey key = ReleaseKey::current();
  auto body = base64Decode(key.publicKeyBase64);
  ASSERT_TRUE(body);
  // Version 1, time 4, algorithm 1, modulus 2 + 512 and exponent 2 + 3 make 525.
  EXPECT_EQ(body->size(), 525u);  // v4, RSA 4096
  // A v4 fingerprint is the SHA-1 of 0x99, the body length in two octets and the body; 525 gives
  // 0x02 0x0D.
  std::string hashed = {char(0x99), char(body->size() >> 8), char(body->size() & 0xff)};
  hashed += *body;
  gchar* hex = g_compute_checksum_for_data(
      G_CHECKSUM_SHA1, reinterpret_cast<const guchar*>(hashed.data()), hashed.size());
  std::string upper = hex;
  g_free(hex);
  // GLib writes lowercase hex, and the comparison below is exact.
  for (char& c : upper) c = char(g_ascii_toupper(c));
  EXPECT_EQ(upper, key.fingerprint);
}

}  // namespace
}  // namespace quelvo
