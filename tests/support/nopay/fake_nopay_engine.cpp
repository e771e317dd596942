/*
 * Each engine operation defined here appends one line of text to the call log, then answers at
 * once with a copy of the matching scripted field, or with a plain finished task where there is
 * nothing to answer. Nothing waits on a clock, and the operations neither change the view nor
 * notify listeners; a test does both through the view setter. The log keeps call order across all
 * operations, so tests can compare it as a sequence.
 */
#include "support/nopay/fake_nopay_engine.h"

namespace quelvo::testing {

namespace {
// Spells flags in the log, so accepting the other VPN for attempt-1 gives "start attempt-1 true".
const char* fakeNopayFlag(bool on) { return on ? "true" : "false"; }
}  // namespace

// Repeated events stay repeated, so counts can be checked as well as order.
std::vector<std::string> RecordingNopaySink::names() const {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.name);
  return out;
}

void FakeNopayEngine::setView(NopayHomeView view) {
  // Stored before the listeners run, so one that reads the view back gets the new one.
  view_ = std::move(view);
  notifyListeners();
}

Task<std::optional<NopayStartResult>> FakeNopayEngine::ensureOffer() {
  calls.push_back("ensureOffer");
  // Unless a test scripts a result, this answers an empty optional.
  return readyTask(std::optional<NopayStartResult>(ensureOfferResult));
}

Task<NopayKeepResult> FakeNopayEngine::keepSignedIn() {
  calls.push_back("keepSignedIn");
  return readyTask(NopayKeepResult(keepResult));
}

Task<NopayStartResult> FakeNopayEngine::start(std::string attemptId, bool otherVpnAccepted) {
  calls.push_back("start " + attemptId + " " + fakeNopayFlag(otherVpnAccepted));
  return readyTask(NopayStartResult(startResult));
}

Task<bool> FakeNopayEngine::turnOn() {
  calls.push_back("turnOn");
  return readyTask(bool(turnOnResult));
}

Task<void> FakeNopayEngine::turnOff() {
  calls.push_back("turnOff");
  return readyTask();
}

Task<bool> FakeNopayEngine::switchTo(NopayLocationOption option) {
  // Only the option's id reaches the log.
  calls.push_back("switchTo " + option.id);
  return readyTask(bool(switchResult));
}

Task<std::vector<NopayLocationOption>> FakeNopayEngine::locationOptions() {
  calls.push_back("locationOptions");
  return readyTask(std::vector<NopayLocationOption>(options));
}

Task<void> FakeNopayEngine::endSeen() {
  calls.push_back("endSeen");
  return readyTask();
}

Task<bool> FakeNopayEngine::setPairEntry(bool on) {
  calls.push_back(std::string("setPairEntry ") + fakeNopayFlag(on));
  // The three route settings share this one scripted answer.
  return readyTask(bool(routeChangeResult));
}

Task<bool> FakeNopayEngine::setIpv6(bool on) {
  calls.push_back(std::string("setIpv6 ") + fakeNopayFlag(on));
  return readyTask(bool(routeChangeResult));
}

Task<bool> FakeNopayEngine::setLocalDirect(bool on) {
  calls.push_back(std::string("setLocalDirect ") + fakeNopayFlag(on));
  return readyTask(bool(routeChangeResult));
}

Task<bool> FakeNopayEngine::offerAvailable() {
  calls.push_back("offerAvailable");
  return readyTask(bool(offerAvailableResult));
}

Task<void> FakeNopayEngine::refresh(bool signedIn) {
  calls.push_back(std::string("refresh ") + fakeNopayFlag(signedIn));
  return readyTask();
}

void FakeNopayEngine::ownVpns(int64_t count) {
  calls.push_back("ownVpns " + std::to_string(count));
}

Task<void> FakeNopayEngine::ownVpnFound() {
  calls.push_back("ownVpnFound");
  return readyTask();
}

Task<void> FakeNopayEngine::noticeTapped(std::string kind) {
  calls.push_back("noticeTapped " + kind);
  return readyTask();
}

Task<void> FakeNopayEngine::forgetTestCart() {
  calls.push_back("forgetTestCart");
  // Besides logging, this drops the scripted cart, so a later cart query answers empty.
  cart.reset();
  return readyTask();
}

Task<void> FakeNopayEngine::paid() {
  calls.push_back("paid");
  return readyTask();
}

Task<void> FakeNopayEngine::handOverTunnel() {
  calls.push_back("handOverTunnel");
  return readyTask();
}

void FakeNopayEngine::dropAttempt(std::string attemptId) {
  calls.push_back("dropAttempt " + attemptId);
}

}  // namespace quelvo::testing
