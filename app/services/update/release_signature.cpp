/*
 * Verifies a detached OpenPGP signature in stages, each of which must succeed. The armour is
 * decoded to bytes, these are parsed as one signature packet, the configured key is parsed and
 * compared with its fingerprint, and last the digest and the RSA value are checked. Parsers signal
 * bad input by throwing FormatError, which the public entry point turns into false. Parsed
 * signature fields are views, so the decoded bytes have to stay alive until the check ends.
 */
#include "services/update/release_signature.h"

#include <nettle/bignum.h>
#include <nettle/nettle-meta.h>
#include <nettle/rsa.h>
#include <nettle/sha1.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "services/update/release_key.h"

namespace quelvo {

namespace {

using ReleaseBytes = std::string;

// A format error inside the verifier; it never leaves verify().
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr std::string_view kArmorHead = "-----BEGIN PGP SIGNATURE-----";
constexpr std::string_view kArmorTail = "-----END PGP SIGNATURE-----";
constexpr uint8_t kTagSignature = 2;
constexpr uint8_t kSubpacketIssuer = 16;
constexpr uint8_t kSubpacketIssuerFingerprint = 33;

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Cursor over borrowed bytes; pos_ never exceeds the size, and reading past the end throws instead
// of returning less.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  uint8_t u8() { return static_cast<uint8_t>(take(1)[0]); }
  uint32_t u16() {
    auto b = take(2);
    return (uint32_t(uint8_t(b[0])) << 8) | uint8_t(b[1]);
  }
  uint32_t u32() {
    auto b = take(4);
    return (uint32_t(uint8_t(b[0])) << 24) | (uint32_t(uint8_t(b[1])) << 16) |
           (uint32_t(uint8_t(b[2])) << 8) | uint8_t(b[3]);
  }
  std::string_view take(size_t n) {
    // Written as a subtraction because pos_ + n could wrap for a huge n; pos_ <= size keeps the
    // difference from wrapping.
    if (n > data_.size() - pos_) throw FormatError("eof");
    auto out = data_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  // Big-endian magnitude of a multiprecision integer.
  std::string_view mpi() {
    // The length prefix counts bits, so it is rounded up: 17 bits take (17 + 7) / 8 = 3 bytes.
    const uint32_t bits = u16();
    return take((bits + 7) / 8);
  }
  size_t position() const { return pos_; }
  bool atEnd() const { return pos_ == data_.size(); }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// Returns the decoded bytes between the first head line and the first tail line, tolerating CRLF
// and blanks around lines.
ReleaseBytes dearmor(std::string_view text) {
  std::vector<std::string_view> lines;
  text = trim(text);
  // With <= empty text still gives one empty line, which then fails on the missing head.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::optional<size_t> head, tail;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto t = trim(lines[i]);
    if (!head && t == kArmorHead) head = i;
    if (!tail && t == kArmorTail) tail = i;
  }
  if (!head || !tail || *tail <= *head) throw FormatError("armor");
  // Armour headers such as "Version: 1" are skipped by their colon, which base64 never contains.
  size_t i = *head + 1;
  while (i < *tail && lines[i].find(':') != std::string_view::npos) ++i;
  std::string joined;
  for (; i < *tail; ++i) {
    const auto t = trim(lines[i]);
    if (t.empty()) continue;
    // The armour checksum sits on its own line starting with '='; the base64 data ends before it.
    if (t.front() == '=') break;
    joined.append(t);
  }
  auto decoded = base64Decode(joined);
  if (!decoded) throw FormatError("armor");
  return *decoded;
}

struct Packet {
  uint8_t tag = 0;
  std::string_view body;
};

// Reads one packet header in either format and takes the body as a view. Old format example: 0x89
// gives tag (0x89 >> 2) & 15 = 2 and length type 1, a two-byte length.
Packet readPacket(Reader& r) {
  const uint8_t ctb = r.u8();
  if (!(ctb & 0x80)) throw FormatError("ctb");
  Packet p;
  uint32_t length = 0;
  if (ctb & 0x40) {
    p.tag = ctb & 0x3f;
    const uint8_t first = r.u8();
    if (first < 192) {
      length = first;
    } else if (first <= 223) {
      // Two-byte lengths continue where one byte ends: 192, 0 is 192, and 193, 10 is 256 + 10 +
      // 192 = 458.
      length = ((uint32_t(first) - 192) << 8) + r.u8() + 192;
    } else if (first == 255) {
      length = r.u32();
    } else {
      throw FormatError("partial");
    }
  } else {
    p.tag = (ctb >> 2) & 0x0f;
    switch (ctb & 0x03) {
      case 0:
        length = r.u8();
        break;
      case 1:
        length = r.u16();
        break;
      case 2:
        length = r.u32();
        break;
      default:
        throw FormatError("indeterminate");
    }
  }
  p.body = r.take(length);
  return p;
}

struct SignaturePacket {
  uint8_t signatureType = 0;
  uint8_t publicKeyAlgorithm = 0;
  uint8_t hashAlgorithm = 0;
  std::string_view hashedData;
  uint32_t left16 = 0;
  std::string_view signature;
  std::vector<std::string_view> issuerFingerprints;
  std::vector<std::string_view> issuerKeyIds;

  void subpackets(std::string_view area) {
    Reader r(area);
    while (!r.atEnd()) {
      const uint8_t first = r.u8();
      uint32_t length;
      if (first < 192) {
        length = first;
      } else if (first < 255) {
        // Unlike packet lengths, the two-byte form here runs up to a first byte of 254.
        length = (((uint32_t(first) - 192) << 8) | r.u8()) + 192;
      } else {
        length = r.u32();
      }
      // The length includes the type byte, so zero is malformed and would wrap length - 1 below.
      if (length < 1) throw FormatError("subpacket");
      // The top bit only marks a subpacket as critical; it is masked off to get the type.
      const uint8_t type = r.u8() & 0x7f;
      const auto body = r.take(length - 1);
      // The first body byte is the key version; the rest is the fingerprint in raw bytes.
      if (type == kSubpacketIssuerFingerprint && body.size() > 1 && body[0] == 4) {
        issuerFingerprints.push_back(body.substr(1));
      } else if (type == kSubpacketIssuer) {
        issuerKeyIds.push_back(body);
      }
    }
  }

  static SignaturePacket parse(std::string_view bytes) {
    Reader outer(bytes);
    const Packet packet = readPacket(outer);
    if (packet.tag != kTagSignature) throw FormatError("not a signature");
    if (!outer.atEnd()) throw FormatError("trailing packets");
    Reader r(packet.body);
    SignaturePacket s;
    if (r.u8() != 4) throw FormatError("sig version");
    s.signatureType = r.u8();
    s.publicKeyAlgorithm = r.u8();
    s.hashAlgorithm = r.u8();
    const auto hashedArea = r.take(r.u16());
    // Must be taken right here: the signed part runs from the version byte to the end of the
    // hashed area, 6 bytes plus that area's length.
    s.hashedData = packet.body.substr(0, r.position());
    const auto unhashedArea = r.take(r.u16());
    s.left16 = r.u16();
    s.signature = r.mpi();
    s.subpackets(hashedArea);
    s.subpackets(unhashedArea);
    return s;
  }
};

struct RsaKey {
  ReleaseBytes n;
  ReleaseBytes e;
  ReleaseBytes fingerprint;  // 20 bytes

  static RsaKey parse(std::string_view body, std::string_view expectedFingerprint) {
    Reader r(body);
    if (r.u8() != 4) throw FormatError("key version");
    // Skips the creation time, which counts only through the fingerprint.
    r.u32();
    const uint8_t algorithm = r.u8();
    if (algorithm != 1 && algorithm != 3) throw FormatError("key algo");
    RsaKey key;
    key.n = ReleaseBytes(r.mpi());
    key.e = ReleaseBytes(r.mpi());
    sha1_ctx ctx;
    sha1_init(&ctx);
    // A v4 fingerprint is SHA-1 over 0x99, the body length in two bytes and the body.
    const uint8_t head[3] = {0x99, uint8_t(body.size() >> 8), uint8_t(body.size())};
    sha1_update(&ctx, 3, head);
    sha1_update(&ctx, body.size(), reinterpret_cast<const uint8_t*>(body.data()));
    key.fingerprint.resize(SHA1_DIGEST_SIZE);
    sha1_digest(&ctx, SHA1_DIGEST_SIZE, reinterpret_cast<uint8_t*>(key.fingerprint.data()));
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : key.fingerprint) {
      hex.push_back(kHex[c >> 4]);
      hex.push_back(kHex[c & 15]);
    }
    // Ties the key to the configured fingerprint; the comparison is case-sensitive, so the
    // configured hex must be upper case.
    if (hex != expectedFingerprint) throw FormatError("fingerprint");
    return key;
  }
};

struct DigestInfo {
  const nettle_hash* hash;
  std::string_view prefix;  // DER prefix of PKCS #1
};

std::optional<DigestInfo> digestInfoFor(uint8_t algorithm) {
  using namespace std::string_view_literals;
  switch (algorithm) {
    case 8:
      // The sv suffix keeps the literal's full length; read as a plain C string, the prefix would
      // end at its zero byte.
      return DigestInfo{
          &nettle_sha256,
          "\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20"sv};
    case 9:
      return DigestInfo{
          &nettle_sha384,
          "\x30\x41\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x02\x05\x00\x04\x30"sv};
    case 10:
      return DigestInfo{
          &nettle_sha512,
          "\x30\x51\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x03\x05\x00\x04\x40"sv};
    default:
      return std::nullopt;
  }
}

const uint8_t* u8p(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// RSA public key and the signature value in nettle's form, released on every path.
struct NettleRsa {
  rsa_public_key key;
  mpz_t s;
  NettleRsa() {
    rsa_public_key_init(&key);
    mpz_init(s);
  }
  ~NettleRsa() {
    rsa_public_key_clear(&key);
    mpz_clear(s);
  }
  NettleRsa(const NettleRsa&) = delete;
  NettleRsa& operator=(const NettleRsa&) = delete;
};

bool verifyPacket(const SignaturePacket& sig, std::string_view document, const RsaKey& key) {
  if (sig.signatureType != 0) return false;
  if (sig.publicKeyAlgorithm != 1 && sig.publicKeyAlgorithm != 3) return false;
  const auto info = digestInfoFor(sig.hashAlgorithm);
  if (!info) return false;
  // Each issuer hint present must name this key, but a signature without hints goes on: the RSA
  // check decides.
  for (auto fp : sig.issuerFingerprints) {
    if (fp != key.fingerprint) return false;
  }
  const std::string_view keyId =
      std::string_view(key.fingerprint).substr(key.fingerprint.size() - 8);
  for (auto id : sig.issuerKeyIds) {
    if (id != keyId) return false;
  }

  const nettle_hash* hash = info->hash;
  std::vector<uint8_t> ctx(hash->context_size);
  hash->init(ctx.data());
  hash->update(ctx.data(), document.size(), u8p(document));
  hash->update(ctx.data(), sig.hashedData.size(), u8p(sig.hashedData));
  const uint32_t n = static_cast<uint32_t>(sig.hashedData.size());
  // The trailer ends the hashed input with the length of the signed packet part, big-endian: n =
  // 35 gives 04 ff 00 00 00 23.
  const uint8_t trailer[6] = {0x04,      0xff, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8),
                              uint8_t(n)};
  hash->update(ctx.data(), sizeof trailer, trailer);
  std::string digest(hash->digest_size, '\0');
  hash->digest(ctx.data(), hash->digest_size, reinterpret_cast<uint8_t*>(digest.data()));
  // left16 repeats the digest's first two bytes, so a wrong document is mostly turned away before
  // any RSA work.
  if (((uint32_t(uint8_t(digest[0])) << 8) | uint8_t(digest[1])) != sig.left16) return false;

  NettleRsa rsa;
  nettle_mpz_set_str_256_u(rsa.key.n, key.n.size(), u8p(key.n));
  nettle_mpz_set_str_256_u(rsa.key.e, key.e.size(), u8p(key.e));
  // Sets the key's size, which rsa_pkcs1_verify relies on, so it has to run after n is loaded.
  if (!rsa_public_key_prepare(&rsa.key)) return false;
  nettle_mpz_set_str_256_u(rsa.s, sig.signature.size(), u8p(sig.signature));
  // Checks 0 < s < n, computes s^e mod n and compares it with the whole PKCS #1 v1.5 block of
  // DigestInfo (prefix and digest) in constant time.
  const std::string t = std::string(info->prefix) + digest;
  return rsa_pkcs1_verify(&rsa.key, t.size(), u8p(t), rsa.s) == 1;
}

// The trusted key, parsed on first use; a key that failed to parse is tried again next time.
std::shared_ptr<const RsaKey> trustedKey() {
  static std::shared_ptr<const RsaKey> cached;
  static unsigned cachedGeneration = ~0u;
  if (cached && cachedGeneration == releaseKeyGeneration()) return cached;
  // Dropped before parsing: if that throws, no key of an older generation stays behind.
  cached.reset();
  const ReleaseKey config = ReleaseKey::current();
  auto body = base64Decode(config.publicKeyBase64);
  if (!body) throw FormatError("key");
  cached = std::make_shared<const RsaKey>(RsaKey::parse(*body, config.fingerprint));
  cachedGeneration = releaseKeyGeneration();
  return cached;
}

}  // namespace

bool ReleaseSignature::verify(std::string_view document,
                              std::string_view armoredSignature) noexcept {
  try {
    // A named local, because sig keeps views into it.
    const ReleaseBytes packet = dearmor(armoredSignature);
    const SignaturePacket sig = SignaturePacket::parse(packet);
    const auto key = trustedKey();
    return verifyPacket(sig, document, *key);
  } catch (...) {
    return false;
  }
}

}  // namespace quelvo
