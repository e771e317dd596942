// Choosing the API base: parallel probes timed by a manual clock, the switch after a network
// failure on the fake backend's several bases, and the memory of the base that last worked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

#include "fakes/fake_backend.h"
#include "internal/api/client.h"
#include "internal/base/files.h"
#include "internal/base/times.h"
#include "temp_dir.h"

using namespace quelvovpn;
using namespace std::chrono_literals;
using base::Context;
using quelvo::fakes::FakeBackend;
using quelvo::fakes::FakeResponse;

namespace {

// The device is left empty, as the tests here look at which base is used and not at who is
// calling.
const api::Identity kApiEndpointsIdentity{"linux", "1.2.92", "linux", ""};

std::vector<std::string> sevenBases() {
  std::vector<std::string> out;
  for (int i = 1; i <= 7; ++i) out.push_back("https://b" + std::to_string(i) + ".example");
  return out;
}

// Probes that answer when the test says so (or never), and that stop when their context ends.
class ScriptedProbes {
 public:
  // The returned function keeps a pointer to this object, so the object has to outlive every race
  // that uses it. Each call blocks its thread until an answer for its base exists or its context
  // ends.
  api::ProbeFn fn() {
    return [this](const Context& ctx, const std::string& b) {
      // The callback takes mu_ before it notifies, so a cancel cannot slip in between the check of
      // the condition and the wait and be missed. It is registered before this thread locks mu_,
      // since the callback needs the same mutex.
      auto reg = ctx.onDone([this] {
        std::lock_guard lock(mu_);
        cv_.notify_all();
      });
      std::unique_lock lock(mu_);
      probed_.push_back(b);
      cv_.notify_all();
      // The condition is checked before sleeping, so an answer given ahead of the probe is used at
      // once.
      cv_.wait(lock, [&] { return answers_.count(b) || ctx.done(); });
      // A scripted answer wins even if the context has ended as well; a probe that ends without
      // one counts as unhealthy.
      return answers_.count(b) ? answers_[b] : false;
    };
  }
  void answer(const std::string& b, bool healthy) {
    std::lock_guard lock(mu_);
    // The answer stays until it is overwritten, so it can be set before a race and changed between
    // two races.
    answers_[b] = healthy;
    cv_.notify_all();
  }
  // Returns a copy made under the lock, because probes may still be adding to the list from other
  // threads.
  std::vector<std::string> probed() {
    std::lock_guard lock(mu_);
    return probed_;
  }
  // Every probe has started, so the race's 5 s are running.
  void waitProbed(std::size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return probed_.size() >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, bool> answers_;
  std::vector<std::string> probed_;
};

// Counts the answers the race has taken, so the test moves the clock only after them.
class Answers {
 public:
  // Ignores which base answered and how; the count is enough for a test that gave the answers
  // itself.
  std::function<void(int, bool)> hook() {
    return [this](int, bool) {
      std::lock_guard lock(mu_);
      ++n_;
      cv_.notify_all();
    };
  }
  void waitFor(int n) {
    // Waits for at least n, so it also returns when the answers came in before the wait began.
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return n_ >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int n_ = 0;
};

}  // namespace

TEST(EndpointRace, PrimaryHealthyAtThreeSecondsWinsOverAFasterSecondBase) {
  base::ManualClock clock;
  ScriptedProbes probes;
  Answers answers;
  const auto bases = sevenBases();
  // The race blocks until the clock or a probe lets it go on, and this thread drives both, so it
  // has to run on a thread of its own. The elapsed time is read there as soon as the race returns.
  auto race = std::async(std::launch::async, [&] {
    const int i =
        api::firstHealthy(Context::background(clock), clock, bases, probes.fn(), answers.hook());
    return std::make_pair(i, clock.elapsed());
  });
  // Without this wait the clock could move before the race has started, and the measured times
  // would shift.
  probes.waitProbed(bases.size());
  clock.advance(100ms);
  probes.answer(bases[1], true);
  answers.waitFor(1);
  // A zero wait does not block; a timeout means that the race is still open although the second
  // base is already healthy.
  EXPECT_EQ(race.wait_for(0s), std::future_status::timeout);  // the primary has not answered yet
  // 100 ms + 2900 ms = 3 s, still inside the 5 s that the primary is given.
  clock.advance(2900ms);
  probes.answer(bases[0], true);
  const auto [choice, at] = race.get();
  EXPECT_EQ(choice, 0);
  EXPECT_EQ(at, 3s);
}

TEST(EndpointRace, ADeadPrimaryLosesWhenFiveSecondsEnd) {
  base::ManualClock clock;
  ScriptedProbes probes;
  Answers answers;
  const auto bases = sevenBases();
  auto race = std::async(std::launch::async, [&] {
    const int i =
        api::firstHealthy(Context::background(clock), clock, bases, probes.fn(), answers.hook());
    return std::make_pair(i, clock.elapsed());
  });
  probes.waitProbed(bases.size());
  clock.advance(100ms);
  probes.answer(bases[1], true);
  // Two fallbacks are healthy, so the result also shows the choice between them: index 1 wins
  // because it comes earlier in the list.
  probes.answer(bases[2], true);
  answers.waitFor(2);
  // 100 ms + 4899 ms = 4999 ms, one millisecond before the limit, where the race must still be
  // open. The next step of 1 ms brings it to exactly 5 s.
  clock.advance(4899ms);
  EXPECT_EQ(race.wait_for(0s), std::future_status::timeout);
  clock.advance(1ms);
  const auto [choice, at] = race.get();
  EXPECT_EQ(choice, 1);
  EXPECT_EQ(at, 5s);
}

TEST(EndpointRace, AFallbackWinsAsSoonAsEveryBaseBeforeItFailed) {
  base::ManualClock clock;
  ScriptedProbes probes;
  const auto bases = sevenBases();
  // The answers are in place before the race, so it can run on this thread with the clock standing
  // still.
  probes.answer(bases[0], false);
  probes.answer(bases[1], false);
  probes.answer(bases[2], true);
  // Bases 3 to 6 have no answer and would block for ever; the race can return because their probes
  // stop when their context ends.
  EXPECT_EQ(api::firstHealthy(Context::background(clock), clock, bases, probes.fn()), 2);
  // With every base down the result is -1, known as soon as the last probe has failed and not
  // after 5 s.
  for (const auto& b : bases) probes.answer(b, false);
  EXPECT_EQ(api::firstHealthy(Context::background(clock), clock, bases, probes.fn()), -1);
  EXPECT_EQ(clock.elapsed(), 0s);
  // An empty list gives the same -1, so a caller must check the result before using it as an
  // index.
  EXPECT_EQ(api::firstHealthy(Context::background(clock), clock, {}, probes.fn()), -1);
}

TEST(EndpointMemory, AFreshMemoryMovesItsBaseFirstAndAStaleOneIsIgnored) {
  struct Case {
    const char* name;
    std::chrono::seconds age;  // how long ago "at" was written (negative: in the future)
    std::string base;
    bool reorders;
  };
  const auto bases = sevenBases();
  // The cases stand on both sides of each limit. An age of 11 h is used and one of exactly 12 h is
  // not; a time 30 s in the future is accepted as a small clock difference, while 61 s is too
  // much.
  const Case cases[] = {
      {"fresh", 11h, bases[4], true},
      {"twelve hours old", 12h, bases[4], false},
      {"a minute and more ahead", -61s, bases[4], false},
      {"slightly ahead", -30s, bases[4], true},
      {"not a candidate", 1h, "https://elsewhere.example", false},
  };
  for (const auto& tc : cases) {
    test::TempDir dir;
    base::ManualClock clock;
    // Subtracting a negative age puts the time ahead of the clock.
    const auto at = base::Time::fromWall(clock.wallNow() - tc.age);
    dir.write("api-endpoint.json",
              R"({"base":")" + tc.base + R"(","at":")" + base::formatRFC3339Nano(at) + R"("})");
    ScriptedProbes probes;
    api::Client::Options o;
    o.builtins = bases;
    o.probe = probes.fn();
    // The client keeps a pointer to the clock, so the clock is declared before the client and is
    // destroyed after it.
    o.clock = &clock;
    auto c = api::Client::New(bases[0], kApiEndpointsIdentity, o);
    // The file is read here, so the order can be checked without a call and without any probe
    // having been answered.
    c->SetEndpointMemory(dir.file("api-endpoint.json"));
    if (tc.reorders) {
      // The remembered base moves from index 4 to the front, and the other six keep their order
      // among themselves.
      EXPECT_EQ(c->Endpoints(), (std::vector<std::string>{bases[4], bases[0], bases[1], bases[2],
                                                          bases[3], bases[5], bases[6]}))
          << tc.name;
      EXPECT_EQ(c->Base(), bases[4]) << tc.name;
    } else {
      EXPECT_EQ(c->Endpoints(), bases) << tc.name;
      EXPECT_EQ(c->Base(), bases[0]) << tc.name;
    }
  }
}

TEST(EndpointMemory, TheChosenBaseIsRememberedPrivately) {
  test::TempDir dir;
  base::ManualClock clock;
  ScriptedProbes probes;
  FakeBackend::Options fo;
  fo.bases = 2;
  auto fb = FakeBackend::started(fo);
  fb->on("GET", "/services/active", FakeResponse::success());
  const std::vector<std::string> bases = {fb->origin(0), fb->origin(1)};
  // The answers make the second base the choice, so the file must differ from the base the client
  // was created with.
  probes.answer(bases[0], false);
  probes.answer(bases[1], true);
  api::Client::Options o;
  o.builtins = bases;
  o.probe = probes.fn();
  o.clock = &clock;
  // The extra slashes must not stop the client from seeing this as its first built-in base;
  // otherwise it would use it alone and never reach the second one.
  auto c = api::Client::New(bases[0] + "//", kApiEndpointsIdentity, o);
  c->SetEndpointMemory(dir.file("api-endpoint.json"));
  // The choice is made by the first call, which therefore arrives at base 1 directly.
  ASSERT_FALSE(
      c->Do(Context::background(clock), "GET", "/api/services/active", std::nullopt, nullptr, {}));
  EXPECT_EQ(fb->requests("/services/active").at(0).base, 1);
  // The clock has not moved since the write, so the whole file can be compared, the time included.
  EXPECT_EQ(dir.read("api-endpoint.json"),
            R"({"base":")" + bases[1] + R"(","at":")" +
                base::formatRFC3339Nano(base::Time::fromWall(clock.wallNow())) + R"("})");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("api-endpoint.json").c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type; 0600 lets the owner alone read and
  // write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(EndpointMemory, PrimaryStillDownAfterTwentySecondsRenewsTheMemory) {
  test::TempDir dir;
  base::ManualClock clock;
  ScriptedProbes probes;
  const auto bases = sevenBases();
  // The primary alone has an answer; a probe of any other base would wait for one and would show
  // up in the list checked below.
  probes.answer(bases[0], false);
  // One hour old is recent enough for the memory to be used, so the client starts on bases[3] and
  // has a reason to look at the primary again later.
  const auto old = base::Time::fromWall(clock.wallNow() - 1h);
  dir.write("api-endpoint.json",
            R"({"base":")" + bases[3] + R"(","at":")" + base::formatRFC3339Nano(old) + R"("})");
  // Declared before the client, whose hook refers to it. A promise can be set once, so a second
  // recheck would throw in the hook.
  std::promise<void> done;
  api::Client::Options o;
  o.builtins = bases;
  o.probe = probes.fn();
  o.clock = &clock;
  o.onRecheckDone = [&] { done.set_value(); };
  auto c = api::Client::New(bases[0], kApiEndpointsIdentity, o);
  c->SetEndpointMemory(dir.file("api-endpoint.json"));
  EXPECT_TRUE(probes.probed().empty());
  // Checked at 19 s and then at 20 s, so the recheck may start neither early nor late.
  clock.advance(19s);
  EXPECT_TRUE(probes.probed().empty());
  clock.advance(1s);
  // Moving the clock only starts the recheck. Waiting for the hook keeps the checks below from
  // running before the probe has finished and the file has been written.
  done.get_future().wait();
  EXPECT_EQ(probes.probed(), (std::vector<std::string>{bases[0]}));
  // Looks for the present time alone: the file was written with a time one hour and 20 seconds
  // older, so finding this one proves that it was renewed.
  EXPECT_NE(dir.read("api-endpoint.json")
                .find(base::formatRFC3339Nano(base::Time::fromWall(clock.wallNow()))),
            std::string::npos);
}

TEST(EndpointFailover, AFailedPostMovesTheBaseButIsNotSentAgain) {
  FakeBackend::Options fo;
  fo.bases = 7;
  auto fb = FakeBackend::started(fo);
  // No probe function is set in this test, so the client asks the fake backend itself, through
  // this route.
  fb->on("GET", "/health", FakeResponse::json(200, {{"status", "success"}}));
  fb->on("POST", "/devices/revoke", FakeResponse::success());
  fb->on("GET", "/services/active", FakeResponse::success({{"services", nlohmann::json::array()}}));
  std::vector<std::string> bases;
  for (int i = 0; i < 7; ++i) bases.push_back(fb->origin(i));
  api::Client::Options o;
  o.builtins = bases;
  auto c = api::Client::New(bases[0], kApiEndpointsIdentity, o);
  // Settles the client on base 0 while all seven are up, so the failure below hits a base already
  // in use.
  ASSERT_FALSE(
      c->Do(Context::background(), "GET", "/api/services/active", std::nullopt, nullptr, {}));
  EXPECT_EQ(c->Base(), bases[0]);

  fb->setBaseDown(0, true);
  // Drops the first GET from the record, so the counts below cover just the calls made after the
  // failure.
  fb->clearRequests();
  // A POST that got no reply may still have been carried out, so sending it again could do the
  // work twice. The caller gets the error, and the move to another base helps the next call.
  const base::Error err = c->Do(Context::background(), "POST", "/api/devices/revoke",
                                nlohmann::json::object(), nullptr, {});
  ASSERT_NE(base::as<api::TransportFailure>(err), nullptr) << err.text();
  EXPECT_EQ(err.text().rfind("POST /api/devices/revoke: ", 0), 0u) << err.text();
  // Base 0 dropped it unanswered; no other base got it.
  const auto revokes = fb->requests("/devices/revoke");
  ASSERT_EQ(revokes.size(), 1u);
  EXPECT_EQ(revokes[0].base, 0);
  EXPECT_EQ(c->Base(), bases[1]);
  // A GET that fails on the network is sent again to the next base.
  fb->setBaseDown(1, true);
  ASSERT_FALSE(
      c->Do(Context::background(), "GET", "/api/services/active", std::nullopt, nullptr, {}));
  EXPECT_EQ(c->Base(), bases[2]);
  const auto gets = fb->requests("GET", "/services/active");
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[0].base, 1);
  EXPECT_EQ(gets[1].base, 2);
}

TEST(EndpointFailover, ABaseFromTheSettingsIsUsedAloneWithoutProbesOrMemory) {
  test::TempDir dir;
  FakeBackend::Options fo;
  fo.bases = 2;
  auto fb = FakeBackend::started(fo);
  fb->on("GET", "/health", FakeResponse::json(200, {{"status", "success"}}));
  // The base in use is down and the other is healthy, so a client that was willing to switch would
  // succeed here.
  fb->setBaseDown(0, true);
  api::Client::Options o;
  // The list holds base 1 alone, so base 0, given to the constructor, is not a built-in one. That
  // is what turns off probing, switching and the memory file, even though a path for the file is
  // set.
  o.builtins = std::vector<std::string>{fb->origin(1)};
  auto c = api::Client::New(fb->origin(0), kApiEndpointsIdentity, o);
  c->SetEndpointMemory(dir.file("api-endpoint.json"));
  const base::Error err =
      c->Do(Context::background(), "GET", "/api/services/active", std::nullopt, nullptr, {});
  EXPECT_NE(base::as<api::TransportFailure>(err), nullptr);
  EXPECT_EQ(c->Base(), fb->origin(0));
  EXPECT_TRUE(fb->requests("/health").empty());
  EXPECT_FALSE(base::fileExists(dir.file("api-endpoint.json")));
}

TEST(EndpointFailover, HealthNeedsExactly200AndStatusSuccess) {
  FakeBackend::Options fo;
  fo.bases = 4;
  auto fb = FakeBackend::started(fo);
  fb->on("GET", "/health", [](const quelvo::fakes::FakeRequest& r) {
    // Each base breaks one condition: base 1 has the wrong status word, base 2 redirects and base
    // 3 answers 204 where 200 is required. Base 0 meets them all.
    switch (r.base) {
      case 0:
        return FakeResponse::json(200, {{"status", "success"}});
      case 1:
        return FakeResponse::json(200, {{"status", "degraded"}});
      case 2:
        return FakeResponse::json(302, {{"status", "success"}}).header("Location", "/elsewhere");
      default:
        return FakeResponse::json(204, {{"status", "success"}});
    }
  });
  const Context ctx = Context::background();
  EXPECT_TRUE(api::probeEndpoint(ctx, fb->origin(0)));
  // The index is printed on failure, since the three cases share this line.
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(api::probeEndpoint(ctx, fb->origin(i))) << i;
  const auto r = fb->requests("/health");
  ASSERT_FALSE(r.empty());
  EXPECT_FALSE(r[0].header("X-Client-Platform"));  // probes carry no identity
}
