#pragma once
// A flow-C trial on top of the fake trial backend: a short stage 1 in seconds, then, while the
// bonus is open, stage 2 up to the trial's cap, granted by an extend after the end or by a
// signed-in request during stage 1. It answers the trial's session routes in the fake trial
// backend's place (registered after it) with statuses that carry what the ladder reads:
// "session_no", "connected_at", "allowed_s", "cap_s", "bonus_granted", "bonus_available".
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

namespace quelvo::fakes {

class FakeBackend;
class FakeNopayBackend;

struct FakeNopayLadderOptions {
  int64_t stage1S = 300;
  int64_t capS = 1800;
  bool bonusAvailable = true;
  // A request with an account's bearer token during stage 1 grants the bonus at once.
  bool grantOnSignedIn = true;
};

class FakeNopayLadder {
 public:
  // The trial backend (already installed) gives the offer, the start and connect bodies and the
  // clocks; it must outlive the routes.
  FakeNopayLadder(FakeBackend& backend, FakeNopayBackend& trial, FakeNopayLadderOptions options);
  ~FakeNopayLadder();
  FakeNopayLadder(const FakeNopayLadder&) = delete;
  FakeNopayLadder& operator=(const FakeNopayLadder&) = delete;

  void install();
  // Grants the bonus now (as a sign-in would): stage 1 runs on up to the cap.
  void grant();
  // "none", "started", "connecting", "active" or "ended".
  std::string state() const;
  nlohmann::json status() const;

  struct State;

 private:
  FakeBackend& backend_;
  std::shared_ptr<State> state_;
};

}  // namespace quelvo::fakes
