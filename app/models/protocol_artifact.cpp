/*
 * Reads the downloadable material of a protocol record into bundles of artifacts and decides
 * whether their bytes may be handed out. Reading is lenient:
 * ProtocolArtifactBundle::fromProtocolJson picks the payload, passes it to fromMap or fromList,
 * and keeps malformed entries as placeholders. Judgement comes later, in
 * ProtocolArtifact::verifiedBytes, which checks the metadata, decodes the base64 text and compares
 * the digest of the result. A bundle's isValid runs that on its artifacts and adds limits across
 * them; firstByKinds and verifiedArtifacts give nothing unless it holds. No verdict is stored, so
 * a changed field counts at the next call.
 */
#include "models/protocol_artifact.h"

#include <glib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "foundation/base64.h"
#include "foundation/sha256.h"
#include "models/lenient_text.h"

namespace quelvo {
namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test must come first: for a short string the unsigned subtraction would wrap and
  // substr would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// True for an empty string too, which is what lets isPeerKind accept a kind without a number.
bool isDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ^peer\d*_<suffix>$
bool isPeerKind(std::string_view kind, std::string_view suffix) {
  if (!startsWith(kind, "peer") || !endsWith(kind, suffix)) return false;
  // Keeps the prefix and the suffix from sharing characters, which would make the count below
  // wrap. For "peer12_conf" and "_conf" the count is 11 - 4 - 5 = 2, so "12" must be digits.
  if (kind.size() < 4 + suffix.size()) return false;
  return isDigits(kind.substr(4, kind.size() - 4 - suffix.size()));
}

bool oneOf(std::string_view value, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// The first of `keys` whose value is not null.
const RecordJson* firstGiven(const RecordJson& object,
                             std::initializer_list<std::string_view> keys) {
  // Key order is precedence: a later alias is read only when the earlier ones are absent or null.
  for (const auto key : keys) {
    const RecordJson* value = record_json::member(object, key);
    if (record_json::given(value)) return value;
  }
  return nullptr;
}

std::string versionText(const RecordJson& value) {
  return normalisedName(jsonTextForm(record_json::plain(value)));
}

// Treats "v1" and "1" as the same version, so "v1" with "1" agrees and "1" with "2" does not. An
// empty list agrees too; front() is reached only inside the loop, where an element exists.
bool versionsAgree(const std::vector<std::string>& versions) {
  const auto norm = [](const std::string& v) { return v == "v1" ? std::string("1") : v; };
  for (const auto& v : versions) {
    if (norm(v) != norm(versions.front())) return false;
  }
  return true;
}

// The marker is neither "1" nor "v1", so isValid refuses this bundle. Returning none instead would
// tell the caller that the record uses the flat legacy form.
ProtocolArtifactBundle mismatchBundle() { return {kBundleVersionMismatch, {}}; }

ProtocolArtifactBundle fromList(const RecordJson& list, const std::string& version) {
  ProtocolArtifactBundle bundle{version, {}};
  size_t i = 0;
  for (const auto& item : list) {
    // A non-object entry becomes a placeholder that cannot verify, so one bad entry fails the
    // whole bundle instead of quietly shortening it.
    bundle.artifacts.push_back(item.is_object() ? ProtocolArtifact::fromJson(item, version)
                                                : ProtocolArtifact::invalidAt(i, version));
    ++i;
  }
  return bundle;
}

ProtocolArtifactBundle fromMap(const RecordJson& object, const std::string& outerVersion) {
  std::vector<std::string> versions;
  // The outer version goes in first and is the one kept when the spellings differ: outer "v1" with
  // inner "1" gives a bundle of version "v1".
  if (!outerVersion.empty()) versions.push_back(outerVersion);
  for (const auto key : {"schema_version", "artifact_contract_version"}) {
    if (const RecordJson* v = record_json::member(object, key)) versions.push_back(versionText(*v));
  }
  if (!versionsAgree(versions)) return mismatchBundle();
  const std::string version = versions.empty() ? std::string() : versions.front();
  const RecordJson* source = firstGiven(object, {"artifacts", "client_artifacts", "files"});
  if (source != nullptr && source->is_array()) return fromList(*source, version);
  ProtocolArtifactBundle bundle{version, {}};
  if (source != nullptr && source->is_object()) {
    size_t i = 0;
    for (const auto& [key, value] : source->items()) {
      // In the map form the key serves as the kind when the entry gives none of its own.
      bundle.artifacts.push_back(value.is_object() ? ProtocolArtifact::fromJson(value, version, key)
                                                   : ProtocolArtifact::invalidAt(i, version));
      ++i;
    }
  }
  return bundle;
}

struct LegacyMetadata {
  std::string fileName;
  std::string mediaType;
};

// Fills in the name and type that a legacy entry lacks. Each result has to satisfy expectationFor
// for the same kind, or verifiedBytes refuses the artifact, so the two tables must change
// together. "peer2_png" gives "quelvo-peer2_png.png" and "image/png".
LegacyMetadata legacyMetadata(const std::string& kind) {
  if (isPeerKind(kind, "_conf") || kind == "client_conf")
    return {"quelvo-" + kind + ".conf", "text/plain"};
  if (isPeerKind(kind, "_png") || kind == "peer_qr")
    return {"quelvo-" + kind + ".png", "image/png"};
  if (endsWith(kind, "_ovpn") || kind == "openvpn_log")
    return {"quelvo-client.ovpn", "application/x-openvpn-profile"};
  if (kind == "client_png") return {"quelvo-client.png", "image/png"};
  if (kind == "credentials_json") return {"quelvo-credentials.json", "application/json"};
  if (kind == "config_json") return {"quelvo-config.json", "application/json"};
  if (oneOf(kind, {"client_url_txt", "client_key_txt", "return_txt"}))
    return {"quelvo-" + kind + ".txt", "text/plain"};
  if (kind == "trusttunnel_config") return {"quelvo-trusttunnel.toml", "text/plain"};
  if (oneOf(kind, {"mobileconfig", "client_mobileconfig"})) {
    return {"quelvo-ikev2.mobileconfig", "application/x-apple-aspen-config"};
  }
  if (oneOf(kind, {"client_yaml", "client_config_yaml"}))
    return {"quelvo-client.yaml", "application/yaml"};
  if (oneOf(kind, {"ca_certificate", "ca_cert", "ca_crt"}))
    return {"quelvo-ca.crt", "application/x-x509-ca-cert"};
  // An unlisted kind goes into the name unchanged, so one holding a slash, which sanitizedFileName
  // replaces, is later refused by hasSafeFileName.
  return {"quelvo-" + kind + ".txt", "text/plain"};
}

// An artifact must match one of the endings and one of the media types. The views point at string
// literals, so they outlive the returned value.
struct KindExpectation {
  std::vector<std::string_view> endings;
  std::vector<std::string_view> mediaTypes;
};

std::optional<KindExpectation> expectationFor(const std::string& kind) {
  if (kind == "openvpn_log")
    return KindExpectation{{".ovpn"}, {"application/x-openvpn-profile", "text/plain"}};
  if (kind == "client_png") return KindExpectation{{".png"}, {"image/png"}};
  if (oneOf(kind, {"credentials_json", "config_json"}))
    return KindExpectation{{".json"}, {"application/json"}};
  if (oneOf(kind, {"client_url_txt", "client_key_txt", "return_txt"})) {
    return KindExpectation{{".txt"}, {"text/plain"}};
  }
  if (kind == "trusttunnel_config")
    return KindExpectation{{".toml", ".txt"}, {"text/plain", "application/toml"}};
  if (oneOf(kind, {"mobileconfig", "client_mobileconfig"})) {
    return KindExpectation{{".mobileconfig"},
                           {"application/x-apple-aspen-config", "application/xml", "text/xml"}};
  }
  if (oneOf(kind, {"client_yaml", "client_config_yaml"})) {
    return KindExpectation{{".yaml", ".yml"}, {"application/yaml", "text/yaml", "text/plain"}};
  }
  if (oneOf(kind, {"ca_certificate", "ca_cert", "ca_crt"})) {
    return KindExpectation{
        {".crt", ".pem", ".cer"},
        {"application/x-x509-ca-cert", "application/pem-certificate-chain", "text/plain"}};
  }
  if (endsWith(kind, "_ovpn"))
    return KindExpectation{{".ovpn"}, {"application/x-openvpn-profile", "text/plain"}};
  if (isPeerKind(kind, "_conf") || kind == "client_conf") {
    return KindExpectation{{".conf"}, {"text/plain", "application/wireguard-profile"}};
  }
  if (isPeerKind(kind, "_png") || kind == "peer_qr")
    return KindExpectation{{".png"}, {"image/png"}};
  // No expectation means no demand: hasExpectedKindMetadata accepts such a kind and leaves it to
  // the remaining checks.
  return std::nullopt;
}

// Upper case is refused, so a type must already be in lower case. Punctuation is allowed only
// after the first character of each half: "x-a" passes and "-a" does not.
bool isMediaTypeChar(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return !first && std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
}

// Picks the types whose bytes verifiedBytes also requires to be valid UTF-8.
bool isTextMediaType(std::string_view type) {
  return startsWith(type, "text/") ||
         oneOf(type, {"application/json", "application/yaml", "application/xml"}) ||
         endsWith(type, "+json") || endsWith(type, "+xml");
}

// The caller must make sure that at + 3 is inside the string. The step through uint8_t matters
// where char is signed: a byte of 0x80 or more would otherwise spread its sign over the higher
// bytes. Bytes 0, 0, 1, 0 give 256.
uint32_t bigEndian(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

bool isAcceptablePng(const std::string& bytes) {
  static constexpr unsigned char kHead[] = {137, 80, 78, 71, 13,  10,  26,  10,
                                            0,   0,  0,  13, 'I', 'H', 'D', 'R'};
  // Must come before any indexing: the loop reads offsets 0 to 15 and the two dimensions take
  // offsets 16 to 23. Nothing after them is parsed, so the image data itself is not checked.
  if (bytes.size() < 33) return false;
  for (size_t i = 0; i < sizeof kHead; ++i) {
    if (uint8_t(bytes[i]) != kHead[i]) return false;
  }
  const uint64_t width = bigEndian(bytes, 16);
  const uint64_t height = bigEndian(bytes, 20);
  if (width < 1 || width > 4096 || height < 1 || height > 4096) return false;
  // The area limit is tighter than the two side limits together: 4096 x 4096 is 16,777,216 and
  // fails, while 4000 x 4000 is exactly 16,000,000 and passes.
  return width * height <= 16'000'000;
}

// Every position compared; only the combined result decides.
bool sameDigest(std::string_view a, std::string_view b) {
  // A length difference sets a bit that the later ORs cannot clear, so filling up the shorter text
  // with zeros cannot make unequal lengths match.
  unsigned diff = a.size() == b.size() ? 0 : 1;
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char x = i < a.size() ? a[i] : 0;
    const char y = i < b.size() ? b[i] : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

bool isHexDigest(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Windows reserves these names whatever their case or extension, so the caller passes the part
// before the first dot. "com1" matches; "com0" and "com10" do not.
bool isReservedDeviceName(std::string_view stem) {
  const std::string upper = [&] {
    std::string u(trimText(stem));
    for (char& c : u) c = static_cast<char>(g_ascii_toupper(c));
    return u;
  }();
  if (oneOf(upper, {"CON", "PRN", "AUX", "NUL"})) return true;
  return upper.size() == 4 && (startsWith(upper, "COM") || startsWith(upper, "LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::optional<std::string> decodeArtifactBase64(std::string_view input) {
  const std::string text = trimText(input);
  // The input is bounded before it is unescaped. Unescaping can only shorten it, so the limit
  // holds for the later steps as well.
  if (text.empty() || text.size() > kArtifactMaxBase64Chars) return std::nullopt;
  std::string unescaped;
  unescaped.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // Both hex digits must be there: "%3D" gives 3 * 16 + 13 = 61, which is "=", and a text that
      // ends in "%3" is refused.
      if (i + 2 >= text.size() || !g_ascii_isxdigit(text[i + 1]) ||
          !g_ascii_isxdigit(text[i + 2])) {
        return std::nullopt;
      }
      unescaped.push_back(static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 +
                                            g_ascii_xdigit_value(text[i + 2])));
      // The loop's own increment passes the third character of the escape.
      i += 2;
    } else {
      unescaped.push_back(text[i]);
    }
  }
  // Done after unescaping so that an escaped "-" or "_" is mapped too. The padding then fills the
  // last group of four, turning "QUI" into "QUI=".
  for (char& c : unescaped) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (unescaped.size() % 4 != 0) unescaped.push_back('=');
  auto bytes = base64Decode(unescaped);
  // An empty result counts as a failure, so a caller that gets a value has at least one byte.
  if (!bytes || bytes->empty() || bytes->size() > kArtifactMaxBytes) return std::nullopt;
  return bytes;
}

// Copies what the object says without judging it; wrong or missing fields only show up in
// verifiedBytes.
ProtocolArtifact ProtocolArtifact::fromJson(const RecordJson& object,
                                            std::string_view bundleVersion,
                                            std::string_view fallbackKind) {
  using record_json::text;
  ProtocolArtifact a;
  a.contentBase64 =
      trimText(text(firstGiven(object, {"content_base64", "data_base64", "content", "value"})));
  a.sha256 = normalisedName(text(firstGiven(object, {"sha256", "checksum_sha256", "checksum"})));
  const RecordJson* kind = firstGiven(object, {"kind"});
  a.kind = normalisedName(kind ? text(kind) : std::string(fallbackKind));
  const RecordJson* schema = firstGiven(object, {"schema_version"});
  a.schemaVersion = normalisedName(schema ? text(schema) : std::string(bundleVersion));
  // Base64 is assumed only when "content_base64" is given. With the content under another alias
  // and no encoding stated, the field stays empty and verifiedBytes refuses the artifact.
  if (const RecordJson* encoding = firstGiven(object, {"encoding"})) {
    a.encoding = normalisedName(text(encoding));
  } else if (record_json::given(record_json::member(object, "content_base64"))) {
    a.encoding = "base64";
  }
  a.mediaType = normalisedName(text(firstGiven(object, {"media_type", "mime_type"})));
  a.fileName = trimText(text(firstGiven(object, {"file_name", "filename"})));
  return a;
}

std::optional<ProtocolArtifact> ProtocolArtifact::fromLegacy(std::string_view kind,
                                                             std::string_view content) {
  ProtocolArtifact a;
  a.kind = normalisedName(kind);
  a.contentBase64 = trimText(content);
  if (a.kind.empty() || a.contentBase64.empty()) return std::nullopt;
  const auto bytes = decodeArtifactBase64(a.contentBase64);
  if (!bytes) return std::nullopt;
  auto meta = legacyMetadata(a.kind);
  // hasSupportedSchema does not know this version; the legacy flag set below is what makes it
  // acceptable.
  a.schemaVersion = "legacy-flat-v0";
  a.encoding = "base64";
  a.fileName = std::move(meta.fileName);
  a.mediaType = std::move(meta.mediaType);
  // Computed from the content itself, so for a legacy entry a later match shows only that the
  // content has not changed since this point.
  a.sha256 = sha256Hex(*bytes);
  a.legacy = true;
  return a;
}

// Encoding and content stay empty, which is enough for verifiedBytes to fail. The position keeps
// placeholders apart: entries 0 and 3 become "__invalid_0" and "__invalid_3".
ProtocolArtifact ProtocolArtifact::invalidAt(size_t position, std::string_view bundleVersion) {
  ProtocolArtifact a;
  a.kind = "__invalid_" + std::to_string(position);
  a.schemaVersion = std::string(bundleVersion);
  return a;
}

// Uses the spelling that fromJson looks for first, so no alias can win over a value written here.
RecordJson ProtocolArtifact::toJson() const {
  RecordJson out = RecordJson::object();
  out["kind"] = kind;
  out["schema_version"] = schemaVersion;
  out["encoding"] = encoding;
  out["content_base64"] = contentBase64;
  out["media_type"] = mediaType;
  out["file_name"] = fileName;
  out["sha256"] = sha256;
  return out;
}

std::string ProtocolArtifact::normalizedSha256() const {
  std::string d = normalisedName(sha256);
  // Both spellings of a digest are accepted; the prefix is 7 characters long.
  if (startsWith(d, "sha256:")) d.erase(0, 7);
  return d;
}

bool ProtocolArtifact::hasValidChecksum() const { return isHexDigest(normalizedSha256()); }

bool ProtocolArtifact::hasValidMediaType() const {
  const auto slash = mediaType.find('/');
  // Both halves must be non-empty, so "/plain" and "text/" fail. The loop skips only the first
  // slash, so "a/b/c" fails, as does a type with parameters, because ";" is not an allowed
  // character.
  if (slash == std::string::npos || slash == 0 || slash + 1 >= mediaType.size()) return false;
  for (size_t i = 0; i < mediaType.size(); ++i) {
    if (i == slash) continue;
    if (!isMediaTypeChar(mediaType[i], i == 0 || i == slash + 1)) return false;
  }
  return true;
}

// The name is not repaired here: it passes only if the sanitizer would leave it as it is.
// "a/b.conf" would become "a_b.conf" and is refused.
bool ProtocolArtifact::hasSafeFileName() const {
  return !fileName.empty() && fileName == sanitizedFileName(fileName);
}

bool ProtocolArtifact::hasSupportedSchema() const {
  return legacy || schemaVersion == "1" || schemaVersion == "v1";
}

bool ProtocolArtifact::hasExpectedKindMetadata() const {
  const auto expected = expectationFor(kind);
  if (!expected) return true;
  // The ending is matched without regard to case, so "VPN.CONF" suits "client_conf"; the media
  // type has to match exactly.
  const std::string lowerName = lowerAscii(fileName);
  const bool nameOk = std::any_of(expected->endings.begin(), expected->endings.end(),
                                  [&](std::string_view e) { return endsWith(lowerName, e); });
  const bool typeOk = std::find(expected->mediaTypes.begin(), expected->mediaTypes.end(),
                                mediaType) != expected->mediaTypes.end();
  return nameOk && typeOk;
}

// The order of the steps matters. Replacing characters first leaves plain ASCII, where one byte is
// one character; the device-name test needs the cleaned stem; and the length is cut last because
// the "_" prefix adds a character.
std::string ProtocolArtifact::sanitizedFileName(std::string_view name) {
  // Per character: anything but ASCII letters, digits, ".", "_", blank and "-" becomes "_"
  // (path separators, control characters and the characters file systems refuse included).
  std::string s;
  const char* p = name.data();
  const char* end = name.data() + name.size();
  while (p < end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      s.push_back(g_ascii_isalnum(c) || c == '.' || c == '_' || c == ' ' || c == '-'
                      ? static_cast<char>(c)
                      : '_');
      ++p;
      continue;
    }
    const gunichar u = g_utf8_get_char_validated(p, end - p);
    // A valid sequence is passed as a whole and yields one "_", even if it has several bytes. For
    // a broken or cut-off one GLib returns -1 or -2, and moving by a single byte keeps p from
    // running past end.
    p = (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2)) ? p + 1
                                                                           : g_utf8_next_char(p);
    s.push_back('_');
  }
  s = trimText(s);
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
  // A run of blanks before a dot becomes one "_", so "a  .txt" gives "a_.txt". Other blanks are
  // kept.
  std::string joined;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == ' ') {
      size_t j = i;
      while (j < s.size() && s[j] == ' ') ++j;
      if (j < s.size() && s[j] == '.') {
        joined += "_.";
        i = j + 1;
        continue;
      }
      joined.append(s, i, j - i);
      i = j;
      continue;
    }
    joined.push_back(s[i++]);
  }
  s = std::move(joined);
  // Leading dots go, so "..config" becomes "config". A name with nothing left takes the default
  // below.
  const size_t firstNonDot = s.find_first_not_of('.');
  s = firstNonDot == std::string::npos ? std::string() : s.substr(firstNonDot);
  if (s.empty()) s = "quelvo-vpn-config";
  // "con.txt" becomes "_con.txt".
  if (isReservedDeviceName(s.substr(0, s.find('.')))) s.insert(0, "_");
  constexpr size_t kMaxLength = 120;
  if (s.size() <= kMaxLength) return s;
  const size_t dot = s.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : s.substr(dot);
  // The stem is shortened and the extension kept: a name of 130 characters ending in ".conf" keeps
  // its first 120 - 5 = 115 and comes out at 120.
  const size_t keep = extension.size() >= kMaxLength ? 1 : kMaxLength - extension.size();
  return s.substr(0, keep) + extension;
}

// Metadata checks run before the costlier decoding and hashing, and the first failure ends the
// work without telling the caller which one it was.
std::optional<std::string> ProtocolArtifact::verifiedBytes() const {
  if (!hasSupportedSchema()) return std::nullopt;
  if (encoding != "base64" || kind.empty()) return std::nullopt;
  if (!hasSafeFileName() || !hasValidMediaType() || !hasExpectedKindMetadata() ||
      !hasValidChecksum()) {
    return std::nullopt;
  }
  if (contentBase64.empty()) return std::nullopt;
  auto bytes = decodeArtifactBase64(contentBase64);
  // The digest covers the decoded bytes and not the base64 text, so escapes, alphabet and padding
  // do not affect it.
  if (!bytes || !sameDigest(sha256Hex(*bytes), normalizedSha256())) return std::nullopt;
  if (mediaType == "image/png" && !isAcceptablePng(*bytes)) return std::nullopt;
  // With an explicit length GLib also refuses a NUL byte inside the text.
  if (isTextMediaType(mediaType) &&
      !g_utf8_validate(bytes->data(), static_cast<gssize>(bytes->size()), nullptr)) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<ProtocolArtifactBundle> ProtocolArtifactBundle::fromProtocolJson(
    const RecordJson& record) {
  using record_json::member;
  std::vector<std::string> versions;
  for (const auto key : {"artifact_contract_version", "artifact_schema_version"}) {
    if (const RecordJson* v = member(record, key)) versions.push_back(versionText(*v));
  }
  const RecordJson* payload = nullptr;
  // Declared outside the branch that fills it because payload may point at it until fromMap
  // returns.
  RecordJson wrapped;
  for (const auto key :
       {"client_artifact_bundle", "artifact_bundle", "client_artifacts", "artifacts"}) {
    if ((payload = member(record, key)) != nullptr) break;
  }
  // "artefacts" is consulted only when the record shows no version and no bundle key. An array
  // there, or an object with at least one object value, is a bundle; an object of plain texts is
  // the flat legacy form and gives none.
  if (versions.empty() && payload == nullptr) {
    const RecordJson* flat = member(record, "artefacts");
    if (flat == nullptr) return std::nullopt;
    if (flat->is_array()) {
      payload = flat;
    } else if (flat->is_object() &&
               std::any_of(flat->begin(), flat->end(),
                           [](const RecordJson& v) { return v.is_object(); })) {
      wrapped = RecordJson::object();
      // Wrapped so that fromMap reads the keys as artifact kinds and does not take one of them for
      // a version or a list.
      wrapped["artifacts"] = *flat;
      payload = &wrapped;
    } else {
      return std::nullopt;
    }
  }
  if (!versionsAgree(versions)) return mismatchBundle();
  const std::string version = versions.empty() ? std::string() : versions.front();
  if (payload != nullptr && payload->is_object()) return fromMap(*payload, version);
  if (payload != nullptr && payload->is_array()) return fromList(*payload, version);
  // A stated version without an object or array payload still gives a bundle, an empty one that
  // isValid refuses.
  return ProtocolArtifactBundle{version, {}};
}

RecordJson ProtocolArtifactBundle::toJson() const {
  RecordJson out = RecordJson::object();
  out["schema_version"] = schemaVersion;
  RecordJson list = RecordJson::array();
  for (const auto& a : artifacts) list.push_back(a.toJson());
  out["artifacts"] = std::move(list);
  return out;
}

// Unlike the check on a single artifact, this one makes no exception for legacy entries.
bool ProtocolArtifactBundle::hasSupportedSchema() const {
  return schemaVersion == "1" || schemaVersion == "v1";
}

// All or nothing: one failing artifact refuses the bundle. Each call decodes and hashes the
// contents again.
bool ProtocolArtifactBundle::isValid() const {
  if (!hasSupportedSchema() || artifacts.empty() || artifacts.size() > kBundleMaxArtifacts)
    return false;
  std::set<std::string> kinds;
  std::set<std::string> names;
  size_t total = 0;
  for (const auto& a : artifacts) {
    const auto bytes = a.verifiedBytes();
    if (!bytes) return false;
    if (!kinds.insert(a.kind).second) return false;
    // Compared in lower case because some file systems would write "A.conf" and "a.conf" to the
    // same file.
    if (!names.insert(lowerAscii(ProtocolArtifact::sanitizedFileName(a.fileName))).second)
      return false;
    total += bytes->size();
    // Two artifacts of the full 10,485,760 bytes reach the limit exactly and pass; one more byte
    // fails.
    if (total > kBundleMaxBytes) return false;
  }
  return true;
}

// The order of the bundle decides, not the order of the wanted kinds. The pointer goes into
// artifacts and is good only while this bundle lives and its list is unchanged.
const ProtocolArtifact* ProtocolArtifactBundle::firstByKinds(
    const std::vector<std::string>& kinds) const {
  if (!isValid()) return nullptr;
  std::set<std::string> wanted;
  for (const auto& k : kinds) wanted.insert(lowerAscii(k));
  for (const auto& a : artifacts) {
    if (wanted.count(a.kind) != 0) return &a;
  }
  return nullptr;
}

std::vector<ProtocolArtifact> ProtocolArtifactBundle::verifiedArtifacts() const {
  return isValid() ? artifacts : std::vector<ProtocolArtifact>{};
}

}  // namespace quelvo
