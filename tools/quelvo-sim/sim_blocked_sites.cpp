// The daemon's blocked-site history: while a tunnel is up for the split account, its block rule
// stops one of a few hosts every 30 s. {"clear": true} empties the history. A premium tunnel's
// custody ("kestrix.block_notice") serves the same events in its snapshots.
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>

#include "fakes/block_notice_model.h"
#include "fakes/iso_time.h"
#include "fakes/unsigned_jwt.h"
#include "seed.h"
#include "sim_routes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBlockEvery = std::chrono::seconds(30);
constexpr const char* kHosts[] = {"ads.example.com", "tracker.example.net", "pixel.example.org"};

std::string isoNow() { return quelvo::fakes::isoTime(std::chrono::system_clock::now()); }

bool splitAccountSignedIn(const quelvo::fakes::FakeDaemon& daemon) {
  const nlohmann::json session = daemon.session();
  if (!session.is_object() || !session.value("access_token", nlohmann::json()).is_string())
    return false;
  const auto claims = quelvo::fakes::jwtPayload(session["access_token"].get<std::string>());
  return claims && claims->value("email", "") == quelvo::sim::kSplitEmail;
}

struct BlockClock {
  std::mutex mu;
  std::optional<Clock::time_point> since;  // when the current run of blocking began
  int64_t seq = 0;
};

// The history is brought up to date when it is read: the same as a timer while the client polls.
void advanceBlockClock(BlockClock& clock, quelvo::fakes::FakeDaemon& daemon) {
  std::lock_guard lock(clock.mu);
  if (daemon.state() != "connected" || !splitAccountSignedIn(daemon)) {
    clock.since.reset();
    return;
  }
  if (!clock.since) {
    clock.since = Clock::now();
    return;
  }
  while (Clock::now() - *clock.since >= kBlockEvery) {
    *clock.since += kBlockEvery;
    const int64_t seq = ++clock.seq;
    daemon.addBlockedEvent({{"seq", seq},
                            {"at", isoNow()},
                            {"host", kHosts[(seq - 1) % 3]},
                            {"port", 443},
                            {"rule", "Ads and trackers"},
                            {"page", false},
                            {"count", 1}});
  }
}

}  // namespace

QUELVO_SIM_ROUTES(blocked_sites) {
  auto clock = std::make_shared<BlockClock>();
  quelvo::fakes::FakeDaemon* daemon = &sim.daemon;
  sim.daemon.on("kestrix.blocked_events",
                [clock](const quelvo::fakes::DaemonRequest& request, quelvo::fakes::FakeDaemon& d) {
                  advanceBlockClock(*clock, d);
                  return d.defaultAnswer(request);
                });
  // The last 100 events, as a snapshot carries at most that many.
  quelvo::fakes::BlockNoticeScript script;
  script.eventSource = [clock, daemon] {
    advanceBlockClock(*clock, *daemon);
    nlohmann::json events = daemon->blockedEvents();
    if (!events.is_array()) return nlohmann::json::array();
    if (events.size() > 100) events.erase(events.begin(), events.end() - 100);
    // The custody names the matched rule itself: here the blocked domain.
    for (auto& e : events)
      if (e.is_object() && e.contains("host")) e["rule"] = e["host"];
    return events;
  };
  // Lives as long as the simulator's daemon.
  static auto* model = new quelvo::fakes::BlockNoticeModel(sim.daemon, std::move(script));
  (void)model;
}
