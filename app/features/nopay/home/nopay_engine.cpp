#include "features/nopay/home/nopay_engine.h"

#include <array>

namespace quelvo {

std::string toString(NopayStartResultKind kind) {
  static const std::array<const char*, 10> names = {
      "connected", "pickFailed", "permissionDenied", "sysextApproval", "sysextLocation",
      "cancelled", "otherVpn",   "refused",          "unreachable",    "busy"};
  return std::string("NopayStartResultKind.") + names.at(static_cast<size_t>(kind));
}

std::string toString(NopayKeepResult result) {
  static const std::array<const char*, 4> names = {"ok", "failed", "hasService", "otherAccount"};
  return std::string("NopayKeepResult.") + names.at(static_cast<size_t>(result));
}

Task<std::optional<NopayStartResult>> NopayEngine::ensureOffer() {
  return readyTask(std::optional<NopayStartResult>{});
}

Task<NopayKeepResult> NopayEngine::keepSignedIn() { return readyTask(NopayKeepResult::ok); }

Task<std::optional<Carryover>> NopayEngine::carryover() {
  return readyTask(std::optional<Carryover>{});
}

Task<NopayCarryoverSnapshot> NopayEngine::carryoverSnapshot() {
  Task<std::optional<Carryover>> asking = carryover();
  // Awaited apart: g++ 12 destroys an aggregate built around a co_await twice.
  std::optional<Carryover> carry = co_await asking;
  co_return NopayCarryoverSnapshot{std::move(carry), nullptr};
}

Task<std::optional<NopayTestCart>> NopayEngine::testCart() {
  return readyTask(std::optional<NopayTestCart>{});
}

Task<NopayStartResult> NopayEngineOff::start(std::string, bool) {
  return readyTask(NopayStartResult{NopayStartResultKind::busy, std::nullopt, std::nullopt, false});
}

Task<std::vector<NopayLocationOption>> NopayEngineOff::locationOptions() {
  return readyTask(std::vector<NopayLocationOption>{});
}

namespace {

struct NopayHolderState {
  std::shared_ptr<NopayEngine> engine = std::make_shared<NopayEngineOff>();
  ValueNotifier<int64_t> changed{0};
};

// Engines live for the rest of the process: never destroyed at exit, after the app-wide
// notifiers they listen to are gone.
NopayHolderState& nopayHolder() {
  static auto* state = new NopayHolderState();
  return *state;
}

// Engines replaced by a test reset: pages or coroutines of a finished test may still borrow them.
std::vector<std::shared_ptr<NopayEngine>>& nopayRetiredEngines() {
  static auto* retired = new std::vector<std::shared_ptr<NopayEngine>>();
  return *retired;
}

}  // namespace

NopayEngine& Nopay::engine() { return *nopayHolder().engine; }

void Nopay::setEngine(std::shared_ptr<NopayEngine> engine) {
  auto& holder = nopayHolder();
  if (!engine || engine == holder.engine) return;
  // The live engine is set once and lives for the rest of the process.
  nopayRetiredEngines().push_back(holder.engine);
  holder.engine = std::move(engine);
  holder.changed.setValue(holder.changed.value() + 1);
}

const ValueNotifier<int64_t>& Nopay::changed() { return nopayHolder().changed; }

void Nopay::resetForTest() {
  auto& holder = nopayHolder();
  nopayRetiredEngines().push_back(holder.engine);
  holder.engine = std::make_shared<NopayEngineOff>();
  holder.changed.setValue(0);
}

}  // namespace quelvo
