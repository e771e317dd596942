// The trial API client against the fake trial backend on two loopback bases, on the fake clock.
// The sender forwards to the real transport; a test may make it fail chosen bases (name or pin
// failures, which loopback cannot show) or hold a path's attempt until the test fails it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "fakes/fake_backend.h"
#include "fakes/nopay_routes.h"
#include "features/nopay/api/nopay_api.h"
#include "features/nopay/api/nopay_http_transport.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/scheduler.h"

namespace quelvo::testing {

class NopayScriptedSender : public NopayHttpSender {
 public:
  explicit NopayScriptedSender(std::shared_ptr<NopayHttpSender> inner) : inner_(std::move(inner)) {}

  Task<NopayHttpResponse> send(NopayHttpRequest request) override {
    ++sent;
    for (const auto& [part, kind] : failing) {
      if (request.baseUrl.find(part) != std::string::npos) {
        Completer<NopayHttpResponse> failed;
        failed.completeError(std::make_exception_ptr(NopayTransportException(kind)));
        return failed.future();
      }
    }
    if (!heldPath.empty() && request.path == heldPath) {
      held = Completer<NopayHttpResponse>();
      return held->future();
    }
    return inner_->send(std::move(request));
  }

  // Base URLs holding the text fail at once with that kind.
  std::vector<std::pair<std::string, NopayTransportKind>> failing;
  std::string heldPath;
  std::optional<Completer<NopayHttpResponse>> held;
  int sent = 0;

 private:
  std::shared_ptr<NopayHttpSender> inner_;
};

class NopayApiHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    backend.start();
    trial = std::make_unique<fakes::FakeNopayBackend>(backend, trialOptions());
    trial->install();
    // Only the primary is healthy, so every race has one known winner.
    backend.on("GET", "/health", [](const fakes::FakeRequest& r) {
      if (r.base != 0) return fakes::FakeResponse::json(503, {{"status", "error"}});
      return fakes::FakeResponse::success();
    });
  }

  virtual fakes::FakeNopayOptions trialOptions() { return {}; }

  NopayEndpoints endpoints() {
    NopayEndpoints e;
    e.primary = backend.apiBase(0);
    e.fallback = backend.apiBase(1);
    return e;
  }

  NopayApi& api() {
    if (!api_) {
      NopayClientInfo info;
      info.version = "1.2.3+57";
      info.install = "deb";
      info.lang = "en";
      info.storeHeaders = [] { return readyTask(std::map<std::string, std::string>()); };
      api_ = std::make_unique<NopayApi>(
          sender, endpoints(), info, nopayClock, [this] { return credentials; },
          [this] { return token; });
    }
    return *api_;
  }

  // Pumps real I/O and the fake clock's due work until the condition holds.
  bool pump(const std::function<bool()>& condition) {
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      return condition();
    });
  }

  template <class T>
  bool finish(const Task<T>& task) {
    return pump([&] { return task.done(); });
  }

  // The error code a finished task failed with ("ok" when it did not fail).
  template <class T>
  static std::string codeOf(const Task<T>& task) {
    try {
      task.get();
      return "ok";
    } catch (const NopayError& e) {
      return std::string(nopayWire(e.code()));
    }
  }

  // The client goes, as when the trial is torn down while a call waits.
  void dropApi() { api_.reset(); }

  size_t requestsTo(std::string_view path) const { return backend.requests(path).size(); }

  ScopedFakeScheduler clock;
  fakes::FakeBackend backend{fakes::FakeBackendOptions{2, false}};
  std::unique_ptr<fakes::FakeNopayBackend> trial;
  NopayClock nopayClock;
  std::shared_ptr<NopayScriptedSender> sender = std::make_shared<NopayScriptedSender>(
      std::make_shared<NopayHttpTransport>(std::make_shared<NopayDoorPins>()));
  std::optional<NopayTrialCredentials> credentials = NopayTrialCredentials{42, "trial-secret-7f3a"};
  std::optional<std::string> token = "bearer-token-abc";

 private:
  std::unique_ptr<NopayApi> api_;
};

}  // namespace quelvo::testing
