// Signed premium profiles: structure, signature and payload checks, and the enrolment descriptor.
#include <glib.h>
#include <sodium.h>

#include <cerrno>
#include <cstdlib>

#include "foundation/base64.h"
#include "foundation/dev_overrides.h"
#include "foundation/json_util.h"
#include "services/my_vpn/protocols/kestrix_payload.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"

#ifndef QUELVO_KESTRIX_KEY_ID
#define QUELVO_KESTRIX_KEY_ID "kestrix-placeholder"
#endif
// The all-zero point: libsodium refuses it as a key, so a build without the real key verifies
// nothing.
#ifndef QUELVO_KESTRIX_KEY
#define QUELVO_KESTRIX_KEY "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="
#endif
#ifndef QUELVO_KESTRIX_DOMAIN
#define QUELVO_KESTRIX_DOMAIN "QUELVO-KESTRIX-PROFILE1"
#endif

namespace quelvo {
namespace {

// sizeof counts the closing NUL, which stands in for the line feed added at run time: 23 + 1 = 24.
static_assert(sizeof(QUELVO_KESTRIX_DOMAIN) == kKestrixDomainLineBytes,
              "the domain line is 23 characters and a line feed");
static_assert(sizeof(QUELVO_KESTRIX_KEY_ID) == kKestrixKeyIdChars + 1,
              "a signing key id is 19 characters");

using json = nlohmann::json;

constexpr std::string_view kKestrixProtocol = "quelvo-kestrix";

bool printableAscii(std::string_view text) {
  for (char c : text) {
    // Space is refused here, though a domain line may hold it. Bytes above 0x7f fail whether char
    // is signed (negative, below 0x21) or unsigned (above 0x7e).
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

bool validKeyId(std::string_view id) {
  return id.size() == kKestrixKeyIdChars && printableAscii(id);
}

bool validKey(std::string_view key) {
  // 32 bytes make 44 base64 characters with padding. The decoded size is still checked, because 44
  // characters can also hold 31 or 33 bytes.
  if (key.size() != 44) return false;
  const auto bytes = base64Decode(key);
  return bytes && bytes->size() == crypto_sign_PUBLICKEYBYTES;
}

bool validDomain(std::string_view line) {
  // The line comes without its line feed, which the caller appends; one that already contains it
  // fails the range check below.
  if (line.size() + 1 != kKestrixDomainLineBytes) return false;
  for (char c : line) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

bool isText(const json* value, std::string_view expected) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

// A missing member, a non-text one and an unreadable date all give none, so the caller can refuse
// them alike.
std::optional<WallTime> dateMember(const json& object, std::string_view key) {
  const json* value = jsonMember(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto date = parseLenientDate(value->get_ref<const std::string&>());
  if (!date) return std::nullopt;
  return date->time;
}

Error formatError(std::string_view message) { return Error{EINVAL, std::string(message)}; }

}  // namespace

// Starts from the built-in key and domain line, then lets the two variables replace them
// independently. Invalid input is skipped without an error, and what was there before stays in
// force.
KestrixSigningKeys KestrixSigningKeys::fromEnvironment(
    const std::function<const char*(const char*)>& getenv) {
  KestrixSigningKeys out;
  // If the built-in pair fails the checks the map stays empty, and every key id is then unknown
  // unless the table supplies one.
  if (validKeyId(QUELVO_KESTRIX_KEY_ID) && validKey(QUELVO_KESTRIX_KEY)) {
    out.keys.emplace(QUELVO_KESTRIX_KEY_ID, QUELVO_KESTRIX_KEY);
  }
  out.domainLine = std::string(QUELVO_KESTRIX_DOMAIN) + "\n";
  // An empty getter, an unset variable and an empty value all keep the built-in key.
  if (const char* table = getenv ? getenv("QUELVO_KESTRIX_SIGNING_KEYS") : nullptr;
      table && *table) {
    const json parsed = parseJsonBounded(table);
    if (parsed.is_object()) {
      std::map<std::string, std::string> keys;
      for (const auto& [id, key] : parsed.items()) {
        if (key.is_string() && validKeyId(id) && validKey(key.get_ref<const std::string&>())) {
          keys.emplace(id, key.get<std::string>());
        }
      }
      // Usable entries replace the built-in key rather than join it. A table without a usable
      // entry changes nothing, so a mistyped one cannot leave the map empty.
      if (!keys.empty()) out.keys = std::move(keys);
    }
  }
  if (const char* domain = getenv ? getenv("QUELVO_KESTRIX_DOMAIN") : nullptr;
      domain && validDomain(domain)) {
    out.domainLine = std::string(domain) + "\n";
  }
  return out;
}

KestrixSigningKeys KestrixSigningKeys::current() {
  // A filled slot wins over both the built-in values and the environment, and its keys have not
  // passed validKey.
  if (const auto& keys = kestrixSigningKeysOverrideSlot()) return *keys;
  // Only a development build reads the replacements; a shipped one trusts its own keys alone.
  return fromEnvironment(developmentOverride);
}

std::optional<KestrixSigningKeys>& kestrixSigningKeysOverrideSlot() {
  static std::optional<KestrixSigningKeys> keys;
  return keys;
}

// Checks the shape alone: the version, three text members and a signature that decodes to 64
// bytes. True does not mean that the signature matches, that the key id is known or that the
// payload decodes; verifyEnvelope settles those.
bool KestrixVPNProtocol::hasEnvelope(std::optional<std::string_view> text) {
  if (!text || text->size() > kKestrixMaxEnvelopeChars) return false;
  const json envelope = parseJsonBounded(*text);
  if (!envelope.is_object()) return false;
  if (!kestrixNumberOne(jsonMember(envelope, "schema_version"))) return false;
  const json* keyId = jsonMember(envelope, "key_id");
  const json* payload = jsonMember(envelope, "payload");
  const json* signature = jsonMember(envelope, "signature");
  if (!keyId || !keyId->is_string() || !payload || !payload->is_string()) return false;
  if (!signature || !signature->is_string()) return false;
  const auto bytes = kestrixBase64Decode(signature->get_ref<const std::string&>());
  return bytes && bytes->size() == crypto_sign_BYTES;
}

Result<json> KestrixVPNProtocol::verifyEnvelope(std::string_view text) {
  return verifyEnvelope(text, scheduler().wallNow());
}

Result<json> KestrixVPNProtocol::verifyEnvelope(std::string_view text, WallTime now) {
  // Everything below leans on this check: operator[] on a const json needs the member to exist,
  // and the signature is dereferenced without another test because it has already decoded to the
  // right size.
  if (!hasEnvelope(text)) return formatError(kKestrixInvalidEnvelope);
  const json envelope = parseJsonBounded(text);
  const KestrixSigningKeys trusted = KestrixSigningKeys::current();
  const auto entry = trusted.keys.find(envelope["key_id"].get<std::string>());
  if (entry == trusted.keys.end()) return formatError(kKestrixUnknownSigningKey);
  const auto key = base64Decode(entry->second);
  // Keys from the override slot arrive unchecked, and the verification reads exactly 32 bytes from
  // this buffer.
  if (!key || key->size() != crypto_sign_PUBLICKEYBYTES)
    return formatError(kKestrixUnknownSigningKey);

  const auto payload = kestrixBase64Decode(envelope["payload"].get_ref<const std::string&>());
  if (!payload) return Error{EBADMSG, "the profile payload is not base64"};
  if (payload->size() > kKestrixMaxPayloadBytes) return formatError(kKestrixOversizedProfile);
  const auto signature = kestrixBase64Decode(envelope["signature"].get_ref<const std::string&>());

  // sodium_init gives 0 on the first call, 1 when already initialised and -1 on failure. It runs
  // once here, so a failure refuses every later envelope in this process too.
  static const bool sodiumReady = sodium_init() >= 0;
  if (!sodiumReady) return formatError(kKestrixInvalidSignature);
  // The signature covers the domain line, its line feed and the decoded payload bytes, not the
  // base64 text. A signature made under another domain line therefore does not match.
  std::string message = trusted.domainLine;
  message += *payload;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                  reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(),
                                  reinterpret_cast<const unsigned char*>(key->data())) != 0) {
    return formatError(kKestrixInvalidSignature);
  }

  // From here on the payload is known to be signed, and only now is it parsed. With an explicit
  // length, g_utf8_validate also refuses NUL bytes.
  if (!g_utf8_validate(payload->data(), static_cast<gssize>(payload->size()), nullptr)) {
    return Error{EBADMSG, "the profile payload is not UTF-8"};
  }
  std::string why;
  json object = parseJsonBounded(*payload, &why);
  if (object.is_discarded()) return Error{EBADMSG, "the profile payload is not JSON: " + why};
  if (!object.is_object()) return Error{EBADMSG, "the profile payload is not an object"};

  const auto expires = dateMember(object, "expires_at");
  // One message covers a wrong protocol, version or subsystem and a missing or past date. A
  // profile is still valid at the very instant it expires.
  const bool valid = isText(jsonMember(object, "protocol"), kKestrixProtocol) &&
                     kestrixNumberOne(jsonMember(object, "profile_schema_version")) &&
                     kestrixNumberOne(jsonMember(object, "wire_major")) &&
                     isText(jsonMember(object, "subsystem"), kKestrixProtocol) && expires &&
                     *expires >= now;
  if (!valid) return formatError(kKestrixInvalidOrExpired);
  return object;
}

// A descriptor carries no signature check here, so true only says that the text asks for
// enrolment. The flag must be the boolean true; 1 or "true" does not count.
bool KestrixVPNProtocol::isEnrollmentDescriptor(std::optional<std::string_view> text) {
  if (!text || text->size() > kKestrixMaxDescriptorChars) return false;
  const json descriptor = parseJsonBounded(*text);
  if (!descriptor.is_object()) return false;
  const json* required = jsonMember(descriptor, "enrollment_required");
  return isText(jsonMember(descriptor, "protocol"), kKestrixProtocol) &&
         kestrixNumberOne(jsonMember(descriptor, "profile_schema_version")) && required &&
         required->is_boolean() && required->get<bool>();
}

}  // namespace quelvo
