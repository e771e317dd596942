#pragma once
// A fixture for the backend client against the fake backend: fake time, a fresh MyAPI, and a
// small stand-in for the endpoint choice that knows a list of bases and fails over to the next.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_backend.h"
#include "foundation/scheduler.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/my_api.h"

namespace quelvo::testing {

// The endpoint seams over a fixed list of bases: the first is current; a failure of the current
// base moves to the next one (none when it was the last).
struct ListEndpoint {
  std::vector<std::string> bases;
  size_t current = 0;
  int switches = 0;

  void install() {
    auto& e = MyAPI::hooks().endpoint;
    e.matchingBase = [this](const std::string& url) -> std::optional<std::string> {
      for (const auto& b : bases) {
        if (url == b || url.rfind(b + "/", 0) == 0) return b;
      }
      return std::nullopt;
    };
    e.ready = [this]() { return readyTask(bases[current]); };
    e.replaceBase = [](const std::string& url, const std::string& from, const std::string& to) {
      return to + url.substr(from.size());
    };
    e.switchAfterFailure = [this](const std::string& failed) {
      ++switches;
      if (bases[current] == failed) {
        if (current + 1 >= bases.size()) return readyTask(std::optional<std::string>());
        ++current;
      }
      return readyTask(std::optional<std::string>(bases[current]));
    };
    e.originClass = [this](const std::string& url) {
      return url.rfind(bases[0], 0) == 0 ? std::string("primary") : std::string("fallback");
    };
    e.currentBase = [this] { return bases[current]; };
  }
};

// "http://127.0.0.1:PORT/api" on a port where nothing listens (connections are refused).
std::string refusingBase();

// Accepts TCP connections and sends nothing more than `opening` (by default nothing at all: a
// TLS handshake against it never ends; with a response head and part of a body, the body stalls).
class SilentServer {
 public:
  explicit SilentServer(std::string opening = {});
  ~SilentServer();
  std::string httpsBase() const;
  std::string httpBase() const;
  int accepted() const { return accepted_; }

 private:
  GSocketService* service_;
  std::vector<GSocketConnection*> held_;
  std::string opening_;
  int port_ = 0;
  int accepted_ = 0;
};

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    backend = fakes::FakeBackend::started({.bases = 2});
  }
  void TearDown() override {
    backend.reset();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest();
  }

  // Runs the main loop (real I/O) until the task is done.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "task did not finish";
    return task.get();
  }
  void await(const Task<void>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "task did not finish";
    task.get();
  }
  // The error a task failed with.
  template <class T>
  HttpClientError failure(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "task did not finish";
    try {
      task.get();
    } catch (const HttpClientError& e) {
      return e;
    }
    ADD_FAILURE() << "task did not fail with an HttpClientError";
    return HttpClientError(HttpErrorKind::unknown, nullptr);
  }
  bool arrived(size_t n) {
    return runMainLoopUntil([&] { return backend->requestCount() >= n; });
  }

  ScopedFakeScheduler clock;
  std::unique_ptr<fakes::FakeBackend> backend;
};

}  // namespace quelvo::testing
