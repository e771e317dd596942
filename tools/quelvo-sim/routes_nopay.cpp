// The trial without payment: the eligible offer of a guest or of a signed-in account without a VPN
// (one with a VPN is refused "has_service") at the gateway price, then start, connect,
// confirm, status, switch, extend and heartbeat on the trial's session clock, stop and end-seen,
// over the fake trial backend's routes. The trial's bases default to the main API's, so the
// client reaches these through QUELVO_API_BASES alone. QUELVO_SIM_NOPAY_FLOW ("A", "B" or "C";
// default "A") and QUELVO_SIM_NOPAY_MINUTES (default 10) choose the flow and the trial's length.
// Flow C runs as a ladder: stage 1 lasts QUELVO_SIM_NOPAY_STAGE1_S seconds (default the minutes),
// then, while the bonus is open (QUELVO_SIM_NOPAY_BONUS "0" closes it), a sign-in during stage 1
// or an extend after its end grants stage 2 up to 30 minutes in all.
// The offered servers greet on a banner listener of the simulator's own, after
// QUELVO_SIM_NOPAY_BANNER_DELAY_MS (default 0) when set. QUELVO_SIM_NOPAY_REFUSE ("used" or
// "busy") makes every trial start refuse with that code, so the unavailable sheets can be seen;
// another VPN is the client's own finding (a tunnel interface up on the machine), not the server's.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "fakes/fake_banner_server.h"
#include "fakes/nopay_ladder_routes.h"
#include "fakes/nopay_routes.h"
#include "sim_routes.h"

namespace {

quelvo::fakes::FakeNopayOptions simNopayOptions() {
  quelvo::fakes::FakeNopayOptions o;
  if (const char* flow = std::getenv("QUELVO_SIM_NOPAY_FLOW")) {
    std::string f(flow);
    for (char& c : f) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (f == "A" || f == "B" || f == "C") o.flow = f;
  }
  if (const char* minutes = std::getenv("QUELVO_SIM_NOPAY_MINUTES")) {
    const long m = std::strtol(minutes, nullptr, 10);
    if (m > 0 && m <= 240) o.minutes = m;
  }
  return o;
}

quelvo::fakes::FakeNopayLadderOptions simNopayLadderOptions(int64_t minutes) {
  quelvo::fakes::FakeNopayLadderOptions o;
  o.stage1S = minutes * 60;
  if (const char* stage1 = std::getenv("QUELVO_SIM_NOPAY_STAGE1_S")) {
    const long sec = std::strtol(stage1, nullptr, 10);
    if (sec >= 10 && sec <= 3600) o.stage1S = sec;
  }
  o.capS = std::max<int64_t>(1800, o.stage1S + 60);
  if (const char* bonus = std::getenv("QUELVO_SIM_NOPAY_BONUS")) o.bonusAvailable = bonus[0] != '0';
  return o;
}

// The refusal every start answers with, when one is asked for.
std::optional<quelvo::fakes::FakeResponse> simNopayRefusal() {
  const char* refuse = std::getenv("QUELVO_SIM_NOPAY_REFUSE");
  if (refuse == nullptr) return std::nullopt;
  const std::string code(refuse);
  if (code == "used") {
    return quelvo::fakes::FakeResponse::refusal(409, "The trial was already used here", "used");
  }
  if (code == "busy") {
    return quelvo::fakes::FakeResponse::refusal(503, "The trial servers are busy", "busy");
  }
  return std::nullopt;
}

// Lives as long as the simulator; serves from its main loop.
quelvo::fakes::FakeBannerServer& simNopayBanners() {
  static auto* banners = new quelvo::fakes::FakeBannerServer();
  return *banners;
}

// The trial and its ladder live as long as the simulator.
struct SimNopayHeld {
  std::unique_ptr<quelvo::fakes::FakeNopayBackend> trial;
  std::unique_ptr<quelvo::fakes::FakeNopayLadder> ladder;
};
SimNopayHeld& simNopayHeld() {
  static auto* held = new SimNopayHeld();
  return *held;
}

}  // namespace

QUELVO_SIM_ROUTES(nopay) {
  quelvo::fakes::FakeNopayOptions options = simNopayOptions();
  // The service offers the trial to a guest and, addressed as such, to a signed-in account
  // without a VPN of its own.
  options.accountWithoutService = [world = &sim.world](const quelvo::fakes::FakeRequest& r) {
    const auto session = world->sessionForBearer(r);
    const auto account = session ? world->accountOf(*session) : std::nullopt;
    return account && (!account->services.is_array() || account->services.empty());
  };
  options.candidatePort = simNopayBanners().open(quelvo::fakes::BannerAnswer::banner);
  if (const char* delay = std::getenv("QUELVO_SIM_NOPAY_BANNER_DELAY_MS")) {
    const long ms = std::strtol(delay, nullptr, 10);
    if (ms > 0 && ms <= 60000)
      simNopayBanners().setDelay(options.candidatePort, static_cast<int>(ms));
  }
  // Flow C's ladder reads the trial backend for as long as the simulator runs.
  SimNopayHeld& held = simNopayHeld();
  held.trial = std::make_unique<quelvo::fakes::FakeNopayBackend>(sim.backend, options);
  held.trial->install();
  if (options.flow == "C") {
    held.ladder = std::make_unique<quelvo::fakes::FakeNopayLadder>(
        sim.backend, *held.trial, simNopayLadderOptions(options.minutes));
    held.ladder->install();
  }
  // Registered after the trial's own routes, so it answers the start in their place.
  if (const auto refusal = simNopayRefusal()) sim.backend.on("POST", "/nopay/start", *refusal);
}

// The signed-in account's last trial: none for the simulator's accounts.
QUELVO_SIM_ROUTES(nopay_last_test) {
  sim.backend.on("GET", "/nopay/last-test",
                 sim.signedIn([](const quelvo::fakes::FakeRequest&, const quelvo::sim::SimSession&,
                                 const quelvo::sim::SimAccount&) {
                   quelvo::fakes::FakeResponse none;
                   none.status = 204;
                   return none;
                 }));
}
