/*
 * Signs payloads with an Ed25519 key made from a seed and plays the server half of a two-step
 * enrolment on the fake backend. The challenge route stores a text under a new id, together with
 * the device that asked; the enroll route takes that entry out, checks the signature of the text
 * with the stored public key and answers a signed envelope. Both handlers work on one shared state
 * under its mutex, so an enroll succeeds only after a challenge from the same
 * routeFakeKestrixEnrolment call.
 */
#include "fakes/fake_kestrix.h"

#include <glib.h>
#include <sodium.h>

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>

#include "fakes/iso_time.h"

namespace quelvo::fakes {
namespace {

using nlohmann::json;

std::string base64(std::string_view bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

// The length comes from the decoder and not from a terminator, because keys and signatures may
// contain zero bytes.
std::string unbase64(const std::string& text) {
  gsize length = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &length);
  std::string out(reinterpret_cast<const char*>(bytes), length);
  g_free(bytes);
  return out;
}

std::string utc(std::chrono::system_clock::time_point at) { return isoTime(at); }

struct KeyPair {
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
};

KeyPair keyPairOf(const std::string& seed) {
  // A function-local static runs once even with several threads, so libsodium is initialised
  // before the first key pair is made.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  // A seed of any length but 32 bytes is replaced by the fixed one: an empty seed and a 31-byte
  // seed give the same pair.
  std::string bytes = seed.size() == crypto_sign_SEEDBYTES ? seed : std::string(32, '\x5a');
  KeyPair pair;
  crypto_sign_seed_keypair(pair.publicKey, pair.secretKey,
                           reinterpret_cast<const unsigned char*>(bytes.data()));
  return pair;
}

// The raw key of an "ssh-ed25519 <base64>" line (the last 32 bytes of the wire form).
std::string rawKeyOf(const std::string& line) {
  // Everything after the first blank is decoded, so the line must end with its base64 part. The
  // wire form is 4 + 11 + 4 + 32 = 51 bytes, which puts the key at offset 19. An empty result
  // means no key.
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return {};
  const std::string wire = unbase64(line.substr(blank + 1));
  return wire.size() < 32 ? std::string() : wire.substr(wire.size() - 32);
}

}  // namespace

std::string FakeKestrixSigner::publicKeyBase64() const {
  const KeyPair pair = keyPairOf(seed);
  return base64(std::string_view(reinterpret_cast<const char*>(pair.publicKey), 32));
}

json FakeKestrixSigner::envelope(const json& payload) const {
  const KeyPair pair = keyPairOf(seed);
  // The same string is signed and sent, so a verifier can check the decoded bytes without
  // serialising the JSON again.
  const std::string text = payload.dump();
  // The domain line is signed but not sent; a verifier has to put the same line before the decoded
  // payload.
  const std::string message = domainLine + text;
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), pair.secretKey);
  return {{"schema_version", 1},
          {"key_id", keyId},
          {"payload", base64(text)},
          {"signature",
           base64(std::string_view(reinterpret_cast<const char*>(signature), sizeof signature))}};
}

json fakeKestrixPayload(const FakeKestrixDevice& device, const std::string& host) {
  // One clock reading serves both times, so the expiry is exactly 24 hours after the issue.
  const auto now = std::chrono::system_clock::now();
  return {
      {"protocol", "quelvo-kestrix"},
      {"profile_schema_version", 1},
      {"wire_major", 1},
      {"subsystem", "quelvo-kestrix"},
      {"issued_at", utc(now)},
      {"expires_at", utc(now + std::chrono::hours(24))},
      {"profile_type", "personal"},
      {"device_id", device.keyId},
      {"endpoint",
       {{"host", host},
        {"port", 22},
        {"host_key", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeHostKeyFakeHostKeyFakeHostKey0"}}},
      {"credential", {{"key_id", device.keyId}, {"public_key", device.publicKey}}}};
}

void routeFakeKestrixEnrolment(FakeBackend& backend, FakeKestrixRoutes routes) {
  struct Shared {
    std::mutex mu;
    int next = 1;
    std::map<std::string, std::pair<std::string, FakeKestrixDevice>> issued;  // id -> challenge
    FakeKestrixRoutes routes;
  };
  // Each handler holds its own reference, which keeps the state alive after this function returns.
  auto shared = std::make_shared<Shared>();
  shared->routes = std::move(routes);
  backend.on("POST", "/services/{id}/kestrix/challenge", [shared](const FakeRequest& r) {
    const json body = r.json();
    if (!body.is_object() || !body.contains("key_id") || !body.contains("public_key")) {
      return FakeResponse::refusal(422, "key_id and public_key are required");
    }
    std::lock_guard lock(shared->mu);
    auto& refusals = shared->routes.challengeRefusals;
    // A refusal uses up no id: with two refusals scripted, the third well-formed request gets
    // "challenge-1". Malformed requests were answered above and use up no refusal.
    if (!refusals.empty()) {
      FakeResponse refusal = refusals.front();
      refusals.erase(refusals.begin());
      return refusal;
    }
    const std::string id = "challenge-" + std::to_string(shared->next++);
    const std::string challenge = "sign-me-" + id + "-" + r.pathParam("id").value_or("");
    shared->issued[id] = {challenge,
                          {r.pathParam("id").value_or(""), body["key_id"].get<std::string>(),
                           body["public_key"].get<std::string>()}};
    json data = {{"challenge", challenge},
                 {"challenge_id", id},
                 {"expires_at", utc(std::chrono::system_clock::now() + std::chrono::minutes(5))}};
    // Extra members overwrite those of the same name in the reply only; the stored entry keeps the
    // generated id and text.
    data.update(shared->routes.challengeExtra);
    return FakeResponse::success(data);
  });
  backend.on("POST", "/services/{id}/kestrix/enroll", [shared](const FakeRequest& r) {
    const json body = r.json();
    std::lock_guard lock(shared->mu);
    if (!body.is_object() || !body.contains("challenge_id") || !body["challenge_id"].is_string()) {
      return FakeResponse::refusal(422, "challenge_id is required");
    }
    const auto it = shared->issued.find(body["challenge_id"].get<std::string>());
    if (it == shared->issued.end()) return FakeResponse::refusal(409, "Unknown challenge");
    // This copies the entry, so both names stay valid after the erase below.
    const auto [challenge, device] = it->second;
    // Erased before the check, so a challenge serves one attempt: after a bad signature the same
    // id gets 409, not 403.
    shared->issued.erase(it);
    const std::string signature = unbase64(body.value("signature", ""));
    const std::string key = rawKeyOf(device.publicKey);
    // The sizes are tested first because the verify call reads 64 signature bytes and 32 key bytes
    // whatever the strings hold.
    if (signature.size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES ||
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                    reinterpret_cast<const unsigned char*>(challenge.data()),
                                    challenge.size(),
                                    reinterpret_cast<const unsigned char*>(key.data())) != 0) {
      return FakeResponse::refusal(403, "Invalid signature");
    }
    // envelopeFor runs with the mutex held, so it must not wait for another request to these two
    // routes.
    const json envelope = shared->routes.envelopeFor
                              ? shared->routes.envelopeFor(device)
                              : shared->routes.signer.envelope(fakeKestrixPayload(device));
    FakeResponse answer = FakeResponse::success(envelope);
    answer.delay = shared->routes.enrollDelay;
    return answer;
  });
}

}  // namespace quelvo::fakes
