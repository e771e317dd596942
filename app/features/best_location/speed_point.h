#pragma once
// The speed-test point a lease hands out, checked before anything is sent to it: an https
// address on an IPv4 literal at port 19443 with nothing after the authority, the exact 64 MiB
// budget, and the certificate its server must chain to.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

constexpr int kSpeedPointPort = 19443;
constexpr int64_t kSpeedLeaseBudgetBytes = 67108864;

// A point that breaks a rule: "invalid_endpoint" (its address) or "invalid_grant" (its budget or
// expiry); a lease reply that is not an object with the members read here is "invalid_point".
class SpeedPointError : public std::runtime_error {
 public:
  explicit SpeedPointError(std::string code)
      : std::runtime_error("speed point refused: " + code), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

struct SpeedPoint {
  std::string id;
  std::string token;
  std::string url;
  std::optional<int64_t> maxBytes;
  std::optional<int64_t> expires;
  std::string certificatePem;

  // The members read from a lease reply; a member of the wrong kind reads as missing. A url
  // whose scheme is "https" in any case is kept as "https://...".
  static SpeedPoint fromLease(const nlohmann::json& reply);
  // True when `url` is "https://A.B.C.D:19443" with nothing else (the scheme in lower case).
  static bool isPointAddress(std::string_view url);
  // A lease reply whose point may be used: string "id", "token", "url" and "certificate_pem",
  // a point address, "max_bytes" exactly the budget and an integer "expires" after the server's
  // current second. Throws SpeedRecoveryFailure "clock_unavailable" without a fresh server clock.
  static std::optional<SpeedPoint> parse(const nlohmann::json& reply);
  // Each "-----BEGIN CERTIFICATE-----" block of a PEM text, in order.
  static std::vector<std::string> certificateBlocks(std::string_view pem);
};

// The checked lease of the speed-test client.
using SpeedGrant = SpeedPoint;

}  // namespace quelvo
