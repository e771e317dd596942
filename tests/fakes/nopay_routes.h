// The trial backend on FakeBackend routes: one scripted trial from the offer to its end. GET
// "/health" and "/nopay/offer", "/nopay/status"; POST "/nopay/start", "/nopay/connect" (with a
// signed-profile envelope), "/nopay/confirm" (with "warn_at_s" and "deadline_ms"),
// "/nopay/heartbeat", "/nopay/extend", "/nopay/switch", "/nopay/stop", "/nopay/end-seen" and
// "/events". Every trial route but the offer, the start and the events checks "X-Nopay-Trial".
// Any route can be replaced afterwards with FakeBackend::on (the latest route wins). Plain JSON
// only: the simulator reuses it and the fakes link no application code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "fakes/http_exchange.h"

namespace quelvo::fakes {

class FakeBackend;

struct FakeNopayOptions {
  std::string flow = "A";  // "A", "B" or "C"
  int64_t minutes = 10;
  int64_t trialId = 42;
  std::string secret = "trial-secret-7f3a";
  std::string contract = "nopay-1";
  std::string priceRoute = "gateway";
  // The first offer asks for the device key ("need_key") until a request carries one.
  bool needKey = false;
  // Whether a signed-in request comes from an account without a service of its own: its offer
  // then names that audience ("signed_in_no_service"). Unset, every offer is a guest's.
  std::function<bool(const FakeRequest&)> accountWithoutService;
  // The port every offered server is probed on (the simulator's banner listener).
  int64_t candidatePort = 22;
  // Seconds on the trial's session clock (steady time since the trial backend was made when
  // not given). Called on the server thread.
  std::function<int64_t()> nowS;
  // The wall clock as epoch milliseconds (the system clock when not given).
  std::function<int64_t()> wallMs;
};

class FakeNopayBackend {
 public:
  explicit FakeNopayBackend(FakeBackend& backend, FakeNopayOptions options = {});
  ~FakeNopayBackend();
  FakeNopayBackend(const FakeNopayBackend&) = delete;
  FakeNopayBackend& operator=(const FakeNopayBackend&) = delete;

  // Registers every route (and "/health") on the backend.
  void install();

  const FakeNopayOptions& options() const;
  // "none" before a start, then "started", "connecting", "active", "paused", "ended".
  std::string state() const;
  void setState(const std::string& state);
  // The status object the routes answer now.
  nlohmann::json status() const;
  // "X-Nopay-Trial" as the routes expect it: "<id>:<secret>".
  std::string trialHeader() const;

  // The offer a guest (or a signed-in account) gets (eligible unless `needKey` and no key came).
  nlohmann::json offer(bool keyGiven, bool signedIn = false) const;
  nlohmann::json startAnswer(bool signedIn = false) const;
  // A connect answer echoing the request's "request_id" and "mode".
  nlohmann::json connectAnswer(const nlohmann::json& request) const;

  struct State;

 private:
  FakeBackend& backend_;
  std::shared_ptr<State> state_;
};

}  // namespace quelvo::fakes
