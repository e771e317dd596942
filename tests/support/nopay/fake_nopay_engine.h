// A trial engine for tests of flows, hooks and pages: a settable view, scripted answers, a log
// of the operations called and a sink that records every event.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "features/nopay/home/nopay_engine.h"

namespace quelvo::testing {

class RecordingNopaySink : public NopayEventSink {
 public:
  struct Event {
    std::string name;
    NopayJson props;
  };
  std::vector<Event> events;
  void log(std::string name, NopayJson props) override {
    events.push_back({std::move(name), std::move(props)});
  }
  // Names in the order they came.
  std::vector<std::string> names() const;
};

class FakeNopayEngine : public NopayEngine {
 public:
  FakeNopayEngine() : ui_(recorded) {}

  RecordingNopaySink recorded;
  // Every operation called, as "start attempt-1 false", "switchTo de", "refresh true" and alike.
  std::vector<std::string> calls;

  // Scripted answers.
  NopayStartResult startResult{NopayStartResultKind::connected, std::nullopt, std::nullopt, false};
  std::optional<NopayStartResult> ensureOfferResult;
  NopayKeepResult keepResult = NopayKeepResult::ok;
  bool turnOnResult = true;
  bool switchResult = true;
  bool routeChangeResult = true;
  bool offerAvailableResult = true;
  std::vector<NopayLocationOption> options;
  std::optional<NopayEndInfo> spent;
  std::optional<NopayTestCart> cart;
  std::optional<Carryover> carry;

  // Replaces the view and tells the listeners.
  void setView(NopayHomeView view);

  NopayEventSink& sink() override { return recorded; }
  NopayUiEvents& ui() override { return ui_; }
  const NopayHomeView& view() const override { return view_; }

  Task<std::optional<NopayStartResult>> ensureOffer() override;
  Task<NopayKeepResult> keepSignedIn() override;
  Task<std::optional<Carryover>> carryover() override { return readyTask(carry); }
  Task<std::optional<NopayTestCart>> testCart() override { return readyTask(cart); }

  Task<NopayStartResult> start(std::string attemptId, bool otherVpnAccepted) override;
  Task<bool> turnOn() override;
  Task<void> turnOff() override;
  Task<bool> switchTo(NopayLocationOption option) override;
  Task<std::vector<NopayLocationOption>> locationOptions() override;
  Task<void> endSeen() override;
  Task<bool> setPairEntry(bool on) override;
  Task<bool> setIpv6(bool on) override;
  Task<bool> setLocalDirect(bool on) override;
  Task<bool> offerAvailable() override;
  std::optional<NopayEndInfo> spentEnd() const override { return spent; }
  Task<void> refresh(bool signedIn) override;
  void ownVpns(int64_t count) override;
  Task<void> ownVpnFound() override;
  Task<void> noticeTapped(std::string kind) override;
  Task<void> forgetTestCart() override;
  Task<void> paid() override;
  Task<void> handOverTunnel() override;
  void dropAttempt(std::string attemptId) override;

 private:
  NopayUiEvents ui_;
  NopayHomeView view_;
};

}  // namespace quelvo::testing
