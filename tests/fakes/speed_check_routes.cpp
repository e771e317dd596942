/*
 * Hands out speed-test leases from an in-memory table that the three route handlers share. A lease
 * request is checked for its shape and its recovery proof, then entered in the table under a
 * random id and token. It leaves the table again by one of two DELETE routes: by the recomputed
 * proof, or by id and token. The handlers take the table's mutex after parsing the body and hold
 * it until they return.
 */
#include "fakes/speed_check_routes.h"

#include <glib.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "services/speed_recovery_journal/speed_recovery_label.h"

namespace quelvo::fakes {

namespace {

constexpr int64_t kBudgetBytes = 67108864;
// Only feeds the "expires" field; an entry leaves the table through a DELETE, not by age.
constexpr int64_t kLeaseSeconds = 120;

// Exact length and lower-case digits only: "0aff" passes for length 4, "0AFF" does not.
bool isHex(const std::string& text, size_t length) {
  if (text.size() != length) return false;
  for (char c : text)
    if (!g_ascii_isxdigit(c) || g_ascii_isupper(c)) return false;
  return true;
}

std::string randomHex(size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < length; ++i) out.push_back(kDigits[g_random_int_range(0, 16)]);
  return out;
}

std::string sha256HexOf(const std::string& text) {
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.c_str(), text.size());
  std::string out(digest);
  g_free(digest);
  return out;
}

}  // namespace

// The proof the client journals: the shared label, then the record's fields, one a line.
std::string speedRecoveryProofOf(const nlohmann::json& body) {
  // A missing or non-integer time, such as "12" in quotes, yields an empty proof instead of a hash
  // over a default.
  if (!body.is_object() || !body.contains("recovery_not_after") ||
      !body["recovery_not_after"].is_number_integer())
    return {};
  // The order and the newlines are part of the hashed text, with no newline after the key; a
  // change here makes the proofs the client computes stop matching.
  return sha256HexOf(std::string(quelvo::kSpeedRecoveryProofLabel) + "\n" +
                     body.value("device_id", "") + "\n" + body.value("region", "") + "\n" +
                     std::to_string(body["recovery_not_after"].get<int64_t>()) + "\n" +
                     body.value("recovery_key", ""));
}

namespace {

struct Lease {
  std::string token;
  std::string device;
  std::string recoveryId;
};

struct Leases {
  std::mutex mu;
  std::map<std::string, Lease> byId;
};

}  // namespace

void installSpeedCheckRoutes(FakeBackend& backend, SpeedCheckPoint point) {
  // Shared ownership keeps the table alive for the stored handlers after this function returns.
  auto leases = std::make_shared<Leases>();
  backend.on("POST", "/speed-check/recoverable-lease-v1", [leases, point](const FakeRequest& r) {
    const nlohmann::json body = r.json();
    const std::string device = body.value("device_id", "");
    const std::string region = body.value("region", "");
    const std::string recoveryId = body.value("recovery_id", "");
    if (!isHex(device, 32) || region.empty() || !isHex(body.value("recovery_key", ""), 64) ||
        recoveryId != speedRecoveryProofOf(body))
      return FakeResponse::refusal(422, "invalid request", "invalid_request");
    // The search and the insert share one lock, so two requests for one device cannot both find it
    // free.
    std::lock_guard lock(leases->mu);
    for (const auto& [id, held] : leases->byId)
      if (held.device == device) return FakeResponse::refusal(409, "busy", "busy");
    const std::string id = randomHex(32);
    const std::string token = randomHex(64);
    leases->byId[id] = {token, device, recoveryId};
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return FakeResponse::json(200, {{"recovery_supported", true},
                                    {"id", id},
                                    {"token", token},
                                    {"url", point.url},
                                    {"max_bytes", kBudgetBytes},
                                    {"expires", now.count() + kLeaseSeconds},
                                    {"certificate_pem", point.certificatePem}});
  });
  // A journalled lease is given back by its proof, whoever holds its id and token.
  backend.on("DELETE", "/speed-check/recoverable-lease-v1", [leases](const FakeRequest& r) {
    const nlohmann::json body = r.json();
    const std::string recoveryId = body.value("recovery_id", "");
    // The proof of an incomplete body is empty, so an absent id would equal it without the first
    // test.
    if (recoveryId.empty() || recoveryId != speedRecoveryProofOf(body))
      return FakeResponse::refusal(422, "invalid request", "invalid_request");
    std::lock_guard lock(leases->mu);
    // No match is also answered with "released", so a repeated recovery succeeds.
    std::erase_if(leases->byId,
                  [&](const auto& entry) { return entry.second.recoveryId == recoveryId; });
    return FakeResponse::json(200, {{"released", true}});
  });
  backend.on("DELETE", "/speed-check/lease", [leases](const FakeRequest& r) {
    const nlohmann::json body = r.json();
    const std::string id = body.value("id", "");
    std::lock_guard lock(leases->mu);
    auto found = leases->byId.find(id);
    // An unknown id and a wrong token get the same 404, and the table is left as it was.
    if (found == leases->byId.end() || found->second.token != body.value("token", ""))
      return FakeResponse::refusal(404, "no such lease", "not_found");
    leases->byId.erase(found);
    return FakeResponse::json(200, {{"released", true}});
  });
}

}  // namespace quelvo::fakes
