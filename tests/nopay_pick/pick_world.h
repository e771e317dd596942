// One trial picker over a scripted world on the fake clock, and the records its tests build.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "features/nopay/pick/nopay_picker.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/scheduler.h"
#include "support/nopay/scripted_pick_world.h"

namespace quelvo::testing {

using ms = std::chrono::milliseconds;

// The label and the host are derived from the cid, so "nl" gives "L-nl" and "nl.example". The
// region stays "eu" whatever country is passed.
inline Candidate pickSingle(const std::string& cid, const std::string& country = "DE") {
  Candidate c;
  c.cid = cid;
  c.label = "L-" + cid;
  c.host = cid + ".example";
  c.country = country;
  c.region = "eu";
  return c;
}

// Each exit's id joins the entry's cid and the rank: entry "ru1" with the default exits gets one
// exit "ru1-x1" in NL. Two exits of the same rank would share an id, so ranks must differ within
// an entry.
inline EntryCandidate pickEntry(const std::string& cid, const std::string& country,
                                std::vector<std::pair<int64_t, std::string>> exits = {{1, "NL"}}) {
  EntryCandidate e;
  e.cid = cid;
  e.label = "L-" + cid;
  e.host = cid + ".example";
  e.country = country;
  for (const auto& [rank, c] : exits) {
    ExitOption x;
    x.xid = cid + "-x" + std::to_string(rank);
    x.rank = rank;
    x.country = c;
    e.exits.push_back(x);
  }
  return e;
}

inline NopayError pickError(NopayErrorCode code, std::optional<int> status = std::nullopt,
                            std::optional<int64_t> retryAfter = std::nullopt,
                            std::optional<std::string> detail = std::nullopt) {
  return NopayError(code, status, retryAfter, std::move(detail));
}

// One picker over a scripted world on the fake clock.
struct PickWorld {
  ScopedFakeScheduler clock;
  NopayClock nopayClock;
  ScriptedPickWorld world;
  // One scripted world fills five of the six constructor slots. Members are built in the order
  // they are declared, so the clocks and the world must stay above the picker.
  NopayPicker picker{world, world, nopayClock, world, world, world};
  NopayStart start;
  std::function<Task<std::optional<NopayPickPlan>>(NopayPickMeasurement)> onMeasured;
  std::optional<NopayFlow> flow;
  std::string network = "unknown";
  Duration startedAgo{0};
  MonoTime t0;
  std::vector<std::optional<std::string>> progress;

  // The input is built from the fields at this moment, so a test sets start, flow, network and
  // onMeasured before the call. The progress callback captures this object, which must therefore
  // outlive the returned task.
  Task<NopayPickResult> begin() {
    NopayPickInput in;
    in.start = start;
    in.testKey = NopayTestKey{"key-1", "ssh-ed25519 AAAA"};
    in.startedAt = nopayClock.monotonic() - std::chrono::microseconds(startedAgo);
    in.network = network;
    in.flow = flow;
    in.onMeasured = onMeasured;
    in.onProgress = [this](const NopayPickProgress& p) { progress.push_back(p.label); };
    // Taken just before the run starts, so msAt and msNow count from the start of the run and not
    // from startedAt, which lies startedAgo earlier.
    t0 = clock.now();
    return picker.run(std::move(in));
  }
  // Fires the timers in time order until the condition holds (or nothing is left to fire).
  void settleUntil(const std::function<bool()>& done) {
    // The cap on rounds ends the loop even if timers keep re-arming themselves.
    for (int i = 0; i < 100000 && !done(); ++i) {
      clock.runUntilIdle();
      // Checked again before the clock moves, so time stops at the moment the condition came true.
      if (done()) return;
      const auto next = clock.nextTimerIn();
      if (!next) return;
      clock.advance(*next);
    }
  }
  NopayPickResult runToEnd() {
    Task<NopayPickResult> running = begin();
    settleUntil([&] { return running.done(); });
    // A fatal assertion cannot be used in a function that returns a value, so a run that stalled
    // is reported here as a plain failure.
    EXPECT_TRUE(running.done());
    return running.get();
  }
  int64_t msAt(MonoTime at) const { return std::chrono::duration_cast<ms>(at - t0).count(); }
  int64_t msNow() const { return msAt(clock.now()); }
  std::vector<std::string> connectKeys() const {
    std::vector<std::string> keys;
    for (const auto& c : world.connectCalls) {
      // A single is written as its cid, such as "nl", and a pair as entry and rank, such as
      // "ru1#2". A missing rank reads as 0.
      keys.push_back(c.request.mode == NopayMode::single
                         ? c.request.cid.value_or("")
                         : c.request.entryCid.value_or("") + "#" +
                               std::to_string(c.request.exitRank.value_or(0)));
    }
    return keys;
  }
};

using Kind = NopayPickFailureKind;

// Empty when the run had no failure, so a test can compare the outcome with a kind without
// checking first.
inline std::optional<Kind> pickKind(const NopayPickResult& r) {
  return r.failure ? std::optional<Kind>(r.failure->kind) : std::nullopt;
}

}  // namespace quelvo::testing
