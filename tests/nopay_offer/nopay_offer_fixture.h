// The offer service over the fake trial backend on loopback, the fake clock, preferences in memory
// whose writes can be made to fail, and a recording trial feed.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_backend.h"
#include "fakes/nopay_routes.h"
#include "features/nopay/api/nopay_api.h"
#include "features/nopay/api/nopay_http_transport.h"
#include "features/nopay/api/nopay_observed_api.h"
#include "features/nopay/offer/nopay_offer_service.h"
#include "foundation/scheduler.h"
#include "services/prefs/prefs.h"
#include "services/prefs/prefs_backend.h"

namespace quelvo::testing {

// Preferences in memory whose writes can be made to throw.
class NopayOfferPrefs : public InMemoryPrefsBackend {
 public:
  using InMemoryPrefsBackend::InMemoryPrefsBackend;
  bool failWrites = false;
  Task<bool> setValue(std::string type, std::string key, PrefValue value) override {
    if (failWrites) throw std::runtime_error("disk full");
    return InMemoryPrefsBackend::setValue(std::move(type), std::move(key), std::move(value));
  }
};

class NopayRecordingSink : public NopayEventSink {
 public:
  void log(std::string name, NopayJson props) override { events.emplace_back(name, props); }
  size_t count(const std::string& name) const {
    size_t n = 0;
    for (const auto& e : events) n += e.first == name ? 1 : 0;
    return n;
  }
  std::vector<std::pair<std::string, NopayJson>> events;
};

// A transport that counts offer requests, and can fail every request with a transport error or
// hold the next offer request until the test lets it go.
class NopayFailingSender : public NopayHttpSender {
 public:
  explicit NopayFailingSender(std::shared_ptr<NopayHttpSender> inner) : inner_(std::move(inner)) {}
  Task<NopayHttpResponse> send(NopayHttpRequest request) override {
    if (request.path == "/nopay/offer") ++offers;
    if (holdNext && request.path == "/nopay/offer") {
      holdNext = false;
      held.push_back({request, Completer<NopayHttpResponse>()});
      return held.back().second.future();
    }
    if (failWith) {
      Completer<NopayHttpResponse> failed;
      failed.completeError(std::make_exception_ptr(NopayTransportException(*failWith)));
      return failed.future();
    }
    return inner_->send(std::move(request));
  }
  // Sends the oldest held request on.
  void release() {
    auto [request, out] = held.front();
    held.erase(held.begin());
    Task<NopayHttpResponse> sending = inner_->send(std::move(request));
    sending.onDone([sending, out] {
      try {
        out.complete(sending.get());
      } catch (...) {
        out.completeError(std::current_exception());
      }
    });
  }
  std::optional<NopayTransportKind> failWith;
  bool holdNext = false;
  int offers = 0;
  std::vector<std::pair<NopayHttpRequest, Completer<NopayHttpResponse>>> held;

 private:
  std::shared_ptr<NopayHttpSender> inner_;
};

// Resolves at once: nothing in these tests looks at store prices.
class NopayQuietStorePrices : public NopayStorePrices {
 public:
  explicit NopayQuietStorePrices(const NopayClock& clock)
      : NopayStorePrices(
            [](PriceHint, NopayStoreCachedPair,
               std::function<int64_t()>) -> Task<std::optional<NopayStorePriceResult>> {
              return readyTask(std::optional<NopayStorePriceResult>());
            },
            clock) {}
  std::shared_ptr<NopayStorePriceHandle> begin(PriceHint hint) override {
    ++begun;
    return NopayStorePrices::begin(std::move(hint));
  }
  int begun = 0;
};

class NopayOfferTest : public ::testing::Test {
 protected:
  NopayOfferTest() {
    clock.setWallClock(std::chrono::system_clock::now());
    PrefsBackend::install(prefs);
    Prefs::closeForTest();
    backend.start();
    trial = std::make_unique<fakes::FakeNopayBackend>(backend);
    trial->install();
    NopayEndpoints e;
    e.primary = backend.apiBase(0);
    NopayClientInfo info;
    info.version = "1.2.3+57";
    info.install = "deb";
    info.lang = "en";
    info.storeHeaders = [] { return readyTask(std::map<std::string, std::string>()); };
    api = std::make_shared<NopayApi>(
        sender, e, info, nopayClock, [] { return std::optional<NopayTrialCredentials>(); },
        [] { return std::optional<std::string>(); });
    observed = std::make_unique<NopayObservedApi>(api, nullptr);
    service = std::make_unique<NopayOfferService>(
        *observed, cache, installKey, feed, prices, [this] { return account; }, 57);
  }
  ~NopayOfferTest() override { Prefs::resetForTest(); }

  // Answers every offer request with this body.
  void answerOffers(nlohmann::json body) {
    backend.on("GET", "/nopay/offer", fakes::FakeResponse::success(std::move(body)));
  }
  void refuseOffers(int status, const std::string& code) {
    backend.on("GET", "/nopay/offer", fakes::FakeResponse::refusal(status, "No", code));
  }
  static nlohmann::json eligibleOffer(std::optional<int64_t> ttl = std::nullopt) {
    nlohmann::json o = {{"contract", "nopay-1"},
                        {"eligible", true},
                        {"flow", "A"},
                        {"arm", "A1"},
                        {"minutes", 10},
                        {"doors_scope", "nopay"},
                        {"price_hint",
                         {{"route", "gateway"},
                          {"currency", "USD"},
                          {"one", "4.99"},
                          {"pair", "7.99"},
                          {"pair_available", true}}}};
    if (ttl) o["offer_ttl_s"] = *ttl;
    return o;
  }
  static nlohmann::json refusal(const std::string& reason) {
    return {{"contract", "nopay-1"}, {"eligible", false}, {"reason", reason}};
  }

  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "task did not finish";
    return task.get();
  }
  NopayOfferState load(bool force = false) { return await(service->load(force)); }
  int offerRequests() const { return sender->offers; }
  // The wall clock and the monotonic clock move together.
  void pass(Duration d) { clock.advance(d); }

  ScopedFakeScheduler clock;
  std::shared_ptr<NopayOfferPrefs> prefs = std::make_shared<NopayOfferPrefs>();
  fakes::FakeBackend backend{fakes::FakeBackendOptions{1, false}};
  std::unique_ptr<fakes::FakeNopayBackend> trial;
  NopayClock nopayClock;
  std::shared_ptr<NopayFailingSender> sender = std::make_shared<NopayFailingSender>(
      std::make_shared<NopayHttpTransport>(std::make_shared<NopayDoorPins>()));
  std::shared_ptr<NopayApi> api;
  std::unique_ptr<NopayObservedApi> observed;
  NopayOfferCache cache;
  NopayInstallKey installKey{[] { return readyTask(std::string("device-test-1")); }};
  NopayRecordingSink feed;
  NopayQuietStorePrices prices{nopayClock};
  std::string account;
  std::unique_ptr<NopayOfferService> service;
};

}  // namespace quelvo::testing
