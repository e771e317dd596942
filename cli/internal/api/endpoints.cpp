// Choosing the API base: parallel health probes, the switch after a network failure, the
// memory file of the base that last worked and the background re-check of the primary.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>

#include "internal/api/client.h"
#include "internal/api/http.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/times.h"

namespace quelvovpn::api {

// A 200 alone is not enough: a web page answered in the API's place has no JSON object with
// "status" equal to "success" and counts as unhealthy.
bool probeEndpoint(const base::Context& ctx, const std::string& b) {
  HttpRequest req;
  req.method = "GET";
  req.url = b + "/api/health";
  req.timeout = std::chrono::milliseconds(kProbeTimeout);
  req.maxBody = kMaxProbeBodyBytes;
  const HttpOutcome out = exchange(ctx, req);
  if (out.sendError || out.readError || out.response.status != 200) return false;
  auto j = base::parseJSON(out.response.body);
  if (!j.ok() || !j->is_object()) return false;
  auto it = j->find("status");
  return it != j->end() && it->is_string() && it->get<std::string>() == "success";
}

// Returns an index into bases, or -1. List order decides, not speed: with three bases, a yes from
// 2 and a no from 0 still wait for 1, and 2 wins only if 1 says no or stays silent until the
// time-out.
int firstHealthy(const base::Context& ctx, base::Clock& clock,
                 const std::vector<std::string>& bases, const ProbeFn& probe,
                 const std::function<void(int, bool)>& onAnswer) {
  if (bases.empty()) return -1;
  struct Race {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::pair<int, bool>> results;  // room for every result: no probe waits
  };
  auto race = std::make_shared<Race>();
  auto probing = base::withTimeout(ctx, kProbeTimeout, clock);
  const base::Context pctx = probing.ctx;
  auto reg = pctx.onDone([race] {
    // Taking the mutex keeps this wake-up from falling between the waiter's test and its sleep,
    // where it would be lost.
    std::lock_guard lock(race->mu);
    race->cv.notify_all();
  });
  std::vector<std::thread> probes;
  for (std::size_t i = 0; i < bases.size(); ++i) {
    probes.emplace_back([race, pctx, probe, b = bases[i], i] {
      const bool ok = probe(pctx, b);
      std::lock_guard lock(race->mu);
      race->results.emplace_back(static_cast<int>(i), ok);
      race->cv.notify_all();
    });
  }
  const std::size_t n = bases.size();
  std::vector<bool> answered(n, false), healthy(n, false);
  int choice = -1;
  {
    std::unique_lock lock(race->mu);
    for (;;) {
      race->cv.wait(lock, [&] { return !race->results.empty() || pctx.done(); });
      // An empty queue means that the context ended the wait. Answers that came in with the
      // deadline are still read before the choice.
      const bool timeUp = race->results.empty();
      while (!race->results.empty()) {
        const auto [i, ok] = race->results.front();
        race->results.pop_front();
        answered[i] = true;
        healthy[i] = ok;
        if (onAnswer) onAnswer(i, ok);
      }
      if (timeUp || pctx.done()) {
        // Time is up: the first healthy base among those that answered.
        for (std::size_t i = 0; i < n; ++i) {
          if (answered[i] && healthy[i]) {
            choice = static_cast<int>(i);
            break;
          }
        }
        break;
      }
      bool waitOn = false;
      bool decided = false;
      for (std::size_t i = 0; i < n; ++i) {
        if (!answered[i]) {
          waitOn = true;
          break;
        }
        if (healthy[i]) {
          choice = static_cast<int>(i);
          decided = true;
          break;
        }
      }
      if (decided || !waitOn) break;
    }
  }
  reg.reset();
  probing.cancel();  // stops the probes still running
  // The cancel comes first because join waits for each probe, however long it takes to notice.
  for (auto& t : probes) t.join();
  return choice;
}

// selectMu_ is held through the probes, so calls that arrive together wait and then find
// initialized_ set. When no base is healthy the current one stays and the question counts as
// settled; switchEndpoint can still move later.
base::Error Client::prepareEndpoint(const base::Context& ctx) {
  std::lock_guard select(selectMu_);
  if (auto err = ctx.err()) return err;
  if (initialized_) return nullptr;
  if (endpoints_.size() < 2) {
    initialized_ = true;
    return nullptr;
  }
  const int i = firstHealthy(ctx, clock_, endpoints_, probe_);
  if (i >= 0) {
    adoptEndpoint(endpoints_[i]);
    rememberEndpoint(endpoints_[i]);
  }
  if (auto err = ctx.err()) return err;  // the choice stays open for the next call
  initialized_ = true;
  return nullptr;
}

std::string Client::switchEndpoint(const base::Context& ctx, const std::set<std::string>& tried,
                                   const std::string& failed) {
  std::lock_guard select(selectMu_);
  if (endpoints_.size() < 2 || ctx.done()) return "";
  // Example: two calls fail on A. The first moves base_ to B; the second, held at selectMu_
  // meanwhile, sees B here, has not tried it and takes it without new probes.
  const std::string current = Base();
  if (current != failed && !tried.count(current)) return current;  // another call already moved on
  std::vector<std::string> untried;
  for (const auto& e : endpoints_) {
    if (!tried.count(e)) untried.push_back(e);
  }
  const int i = firstHealthy(ctx, clock_, untried, probe_);
  if (i < 0) return "";
  adoptEndpoint(untried[i]);
  rememberEndpoint(untried[i]);
  return untried[i];
}

// The callers here hold selectMu_, so the lock order is selectMu_, then mu_; the reverse order
// elsewhere could deadlock.
void Client::adoptEndpoint(const std::string& b) {
  std::unique_lock lock(mu_);
  base_ = b;
}

// Best effort: a failure is silent and leaves the old file. The text goes to a temporary file in
// the same directory, then rename puts it in place, so a reader finds the old text or the new, not
// half of one.
void Client::rememberEndpoint(const std::string& b) {
  if (memoryPath_.empty()) return;
  Json j = Json::object();
  j["base"] = b;
  j["at"] = base::formatRFC3339Nano(base::Time::fromWall(clock_.wallNow()));
  const std::string text = base::encodeCompact(j);
  std::string tmpl = base::joinPath(base::dirName(memoryPath_), ".api-endpoint-XXXXXX");
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close() stands first so that it runs even after a short write; with the operands swapped the
  // descriptor would leak.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::chmod(tmpl.c_str(), 0600) == 0;
  ok = ok && ::rename(tmpl.c_str(), memoryPath_.c_str()) == 0;
  if (!ok) ::unlink(tmpl.c_str());
}

// Must run before the first prepareEndpoint() to affect the choice: once initialized_ is set, the
// remembered base is read but not adopted.
void Client::SetEndpointMemory(const std::string& path) {
  if (path.empty()) return;
  {
    std::lock_guard select(selectMu_);
    if (endpoints_.size() < 2) return;
    memoryPath_ = path;
    auto data = base::readFile(path, kMaxMemoryBytes);
    if (!data.ok()) return;
    auto j = base::parseJSON(*data);
    if (!j.ok() || !j->is_object()) return;
    auto b = j->find("base");
    auto at = j->find("at");
    if (b == j->end() || !b->is_string() || at == j->end() || !at->is_string()) return;
    const std::string remembered = b->get<std::string>();
    const auto when = base::parseRFC3339(at->get<std::string>());
    if (remembered.empty() || !when) return;
    const auto now = clock_.wallNow();
    // In whole seconds: a stamp far outside the clock's range must not overflow the difference.
    const std::chrono::seconds age{
        std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count() - when->unix};
    const bool fresh = age < kMemoryLifetime && age > -kMemoryFutureSlack;
    auto it = std::find(endpoints_.begin(), endpoints_.end(), remembered);
    if (!fresh || initialized_ || it == endpoints_.end()) return;
    const std::string primary = endpoints_.front();
    // [A, B, C] with C remembered becomes [C, A, B], so firstHealthy prefers C. The primary was
    // copied before this, since the erase and insert move the elements.
    endpoints_.erase(it);
    endpoints_.insert(endpoints_.begin(), remembered);
    adoptEndpoint(remembered);
    // Assigning over a joinable thread would end the program, hence the second test.
    if (remembered != primary && !recheck_.joinable()) {
      const auto due = clock_.now() +
                       std::chrono::duration_cast<base::SteadyTime::duration>(kPrimaryRecheckDelay);
      recheck_ = std::thread(
          [this, primary, remembered, due] { recheckPrimary(primary, remembered, due); });
    }
  }
}

void Client::recheckPrimary(std::string primary, std::string remembered, base::SteadyTime due) {
  const base::Context life = lifetime_.ctx;
  // Sleeps until due or until the client's lifetime ends; the test of life below tells the two
  // apart.
  auto delay = base::withDeadline(life, due);
  delay.ctx.wait();
  delay.cancel();
  if (!life.done()) {
    auto own = base::withTimeout(life, kProbeTimeout, clock_);
    const bool healthy = probe_(own.ctx, primary);
    own.cancel();
    // A healthy primary lets the memory age out; otherwise the remembered base keeps its place.
    if (!healthy && !life.done() && Base() == remembered) {
      std::lock_guard select(selectMu_);
      rememberEndpoint(remembered);
    }
  }
  if (onRecheckDone_) onRecheckDone_();
}

}  // namespace quelvovpn::api
