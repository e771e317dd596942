#pragma once
// Counts the requests of every HTTP client that takes the process's default transport (the
// clients MyAPI's quiet check does not see, such as the trial's own), as an override over the one
// installed before, for its lifetime.
#include <memory>
#include <utility>

#include "foundation/scheduler.h"
#include "services/my_api/http/http_overrides.h"
#include "services/my_api/http/soup_transport.h"
#include "support/answer_counting_transport.h"

namespace quelvo::testing {

class ScopedCountingHttp {
 public:
  ScopedCountingHttp() : previous_(HttpOverrides::global()) {
    HttpOverrides::setGlobal(std::make_shared<Counting>(previous_, count_));
  }
  ~ScopedCountingHttp() { HttpOverrides::setGlobal(previous_); }
  ScopedCountingHttp(const ScopedCountingHttp&) = delete;
  ScopedCountingHttp& operator=(const ScopedCountingHttp&) = delete;

  // Requests sent and not yet answered, over every transport made meanwhile.
  int unanswered() const { return *count_; }
  // Counts a transport made before the override too (a client that already had its own).
  std::shared_ptr<HttpTransport> counting(std::shared_ptr<HttpTransport> inner) const {
    return std::make_shared<AnswerCountingTransport>(std::move(inner), count_);
  }

 private:
  class Counting : public HttpOverrides {
   public:
    Counting(std::shared_ptr<HttpOverrides> parent, std::shared_ptr<int> count)
        : parent_(std::move(parent)), count_(std::move(count)) {}
    std::shared_ptr<HttpTransport> createTransport() override {
      std::shared_ptr<HttpTransport> inner =
          parent_ ? parent_->createTransport() : std::make_shared<SoupTransport>();
      return std::make_shared<AnswerCountingTransport>(std::move(inner), count_);
    }

   private:
    std::shared_ptr<HttpOverrides> parent_;
    std::shared_ptr<int> count_;
  };

  std::shared_ptr<int> count_ = std::make_shared<int>(0);
  std::shared_ptr<HttpOverrides> previous_;
};

// Real I/O and the work due now, without moving fake time, until no counted request waits for
// its answer and nothing is due, for two turns in a row (an answer handled in one turn may send
// the next request): for a check that nothing more happens. False when that never came.
inline bool settledWithoutTime(FakeScheduler& clock, const ScopedCountingHttp& http) {
  int quietTurns = 0;
  return runMainLoopUntil([&] {
    clock.runUntilIdle();
    const auto next = clock.nextTimerIn();
    const bool quiet = http.unanswered() == 0 && (!next || next->count() > 0);
    quietTurns = quiet ? quietTurns + 1 : 0;
    return quietTurns >= 2;
  });
}

}  // namespace quelvo::testing
