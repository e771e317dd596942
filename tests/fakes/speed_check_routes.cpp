#include "fakes/speed_check_routes.h"

#include <glib.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"

namespace quelvo::fakes {

namespace {

constexpr int64_t kBudgetBytes = 67108864;
constexpr int64_t kLeaseSeconds = 120;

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

struct Leases {
  std::mutex mu;
  std::map<std::string, std::pair<std::string, std::string>> byId;  // id -> (token, device)
};

}  // namespace

void installSpeedCheckRoutes(FakeBackend& backend, SpeedCheckPoint point) {
  auto leases = std::make_shared<Leases>();
  backend.on("POST", "/speed-check/recoverable-lease-v1", [leases, point](const FakeRequest& r) {
    const nlohmann::json body = r.json();
    const std::string device = body.value("device_id", "");
    const std::string region = body.value("region", "");
    if (!isHex(device, 32) || region.empty())
      return FakeResponse::refusal(422, "invalid request", "invalid_request");
    std::lock_guard lock(leases->mu);
    for (const auto& [id, held] : leases->byId)
      if (held.second == device) return FakeResponse::refusal(409, "busy", "busy");
    const std::string id = randomHex(32);
    const std::string token = randomHex(64);
    leases->byId[id] = {token, device};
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
  backend.on("DELETE", "/speed-check/recoverable-lease-v1", [](const FakeRequest&) {
    return FakeResponse::json(200, {{"released", true}});
  });
  backend.on("DELETE", "/speed-check/lease", [leases](const FakeRequest& r) {
    const nlohmann::json body = r.json();
    const std::string id = body.value("id", "");
    std::lock_guard lock(leases->mu);
    auto found = leases->byId.find(id);
    if (found == leases->byId.end() || found->second.first != body.value("token", ""))
      return FakeResponse::refusal(404, "no such lease", "not_found");
    leases->byId.erase(found);
    return FakeResponse::json(200, {{"released", true}});
  });
}

}  // namespace quelvo::fakes
