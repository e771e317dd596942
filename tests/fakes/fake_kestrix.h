// The backend's side of the premium enrolment: a signing key of its own (trusted by the client
// through the key-table override) and the "challenge" and "enroll" routes. The enroll answers
// only a signature of the challenge it issued, made with the identity the challenge named.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fakes/fake_backend.h"

namespace quelvo::fakes {

struct FakeKestrixSigner {
  std::string keyId = "kestrix-fake-key-01";
  std::string domainLine = "QUELVO-FAKE-KESTRIX-LNE\n";  // 24 bytes
  std::string seed;                                      // 32 bytes; empty: a fixed test seed

  // Base64 of the Ed25519 public key.
  std::string publicKeyBase64() const;
  // {"schema_version":1,"key_id","payload","signature"} over the payload's compact text.
  nlohmann::json envelope(const nlohmann::json& payload) const;
};

// The identity a challenge was issued to.
struct FakeKestrixDevice {
  std::string serviceId;
  std::string keyId;
  std::string publicKey;
};

// A payload the client accepts for that device: valid for a day from the wall clock.
nlohmann::json fakeKestrixPayload(const FakeKestrixDevice& device,
                                  const std::string& host = "203.0.113.7");

struct FakeKestrixRoutes {
  FakeKestrixSigner signer;
  // The envelope of an accepted enroll; default: signer.envelope(fakeKestrixPayload(device)).
  std::function<nlohmann::json(const FakeKestrixDevice&)> envelopeFor;
  // Extra members of every challenge reply ("device_id", ...).
  nlohmann::json challengeExtra = nlohmann::json::object();
  // Answered in order to the first challenges instead of a challenge.
  std::vector<FakeResponse> challengeRefusals;
  // How long (real time) an enroll answer takes.
  std::chrono::milliseconds enrollDelay{0};
};

// Routes POST "/services/{id}/kestrix/challenge" and ".../enroll" on the backend. A signature
// that does not verify gets 403 "Invalid signature".
void routeFakeKestrixEnrolment(FakeBackend& backend, FakeKestrixRoutes routes = {});

}  // namespace quelvo::fakes
