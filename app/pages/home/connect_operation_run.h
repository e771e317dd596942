/*
 * Keeps a snapshot of what a connect started from and compares it with the live model and engine.
 * The checks build on each other: account and selection, then the operation number, then the
 * connect generation and the owner's own test. Since a connect moves those numbers itself,
 * adoptIntent and adoptOperation carry the snapshot along, and a change that was not adopted means
 * somebody else took over.
 */
#pragma once
// What one connect captured, shared by the files of the connect operation.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pages/home/connect_operation.h"
#include "pages/home/home_account_owner.h"
#include "services/my_api/my_api.h"

namespace quelvo {

// What one connect captured at its start; its own number and generation move forward only by
// its own steps.
struct ConnectOperation::Run {
  // The body reads args, since a has been moved from. The protocol to connect with may come from
  // the caller, while selectedProtocol keeps the one selected on the home screen, and only the
  // latter is compared later.
  Run(HomeContext& context, HomeConnectArgs a)
      : ctx(&context), alive(context.alive()), engine(context.enginePtr()), args(std::move(a)) {
    auto& m = context.model();
    origin = HomeErrorOrigin::capture(args.silent);
    protocol = args.protocol.value_or(m.connect._selectedProtocol);
    if (m.selection._selectedService) selectedId = m.selection._selectedService->id;
    selectedProtocol = m.connect._selectedProtocol;
    tunnelChangeSerial = m.connect._tunnelChangeSerial;
    generation = engine->connectGeneration();
  }

  HomeContext* ctx;
  Alive alive;
  std::shared_ptr<HomeEngine> engine;
  HomeConnectArgs args;
  HomeErrorOriginPtr origin;
  VPNProtocolType protocol = VPNProtocolType::quelvoKestrix;
  HomeAccountOwner account;
  std::optional<std::string> selectedId;
  VPNProtocolType selectedProtocol = VPNProtocolType::quelvoKestrix;
  int64_t tunnelChangeSerial = 0;
  int64_t generation = 0;
  int64_t operation = 0;
  ConnectState prior = ConnectState::disconnect;
  bool preAdmission = false;
  bool preAdmissionCancelled = false;
  HomeApplyAttemptPtr attempt;
  bool connectPending = false;
  bool connectCalled = false;
  bool observed = false;
  // Set once an owner's cancel took effect: the values that cancel must still find.
  std::optional<std::pair<int64_t, int64_t>> cancelOwnership;  // operation, generation
  // Filled by checkOffline and awaited by the endings, so the connect does not finish ahead of its
  // abort.
  std::optional<Task<void>> pendingAbort;

  bool accountCurrent() const { return alive && account.current(); }
  // Nothing selected at the start and nothing selected now counts as unchanged, as two empty ids
  // are equal.
  bool selectionCurrent() const {
    const auto& m = ctx->model();
    const auto& s = m.selection._selectedService;
    const std::optional<std::string> id = s ? std::optional<std::string>(s->id) : std::nullopt;
    return id == selectedId && m.connect._selectedProtocol == selectedProtocol &&
           m.connect._tunnelChangeSerial == tunnelChangeSerial;
  }
  // Leaves out the connect generation, so it still holds when the engine has moved on within the
  // same operation.
  bool contextCurrent() const {
    return accountCurrent() && selectionCurrent() &&
           ctx->model().connect._connectOperation == operation && holds(args.ownerCurrent);
  }
  bool current() const {
    return !preAdmissionCancelled && contextCurrent() &&
           engine->connectGeneration() == generation && holds(args.isCurrent);
  }
  bool latest() const { return bool(alive) && ctx->model().connect._connectOperation == operation; }
  bool settledCurrent() const { return latest() && current(); }
  // Separate from current(), which stays false after a cancel before admission and would fail on
  // the generation a later cancel raises.
  bool cancelCurrent() const {
    if (!cancelOwnership || !accountCurrent() || !selectionCurrent()) return false;
    return ctx->model().connect._connectOperation == cancelOwnership->first &&
           engine->connectGeneration() == cancelOwnership->second;
  }
  // The qualified name is needed because this member hides the free function. The owner hears of a
  // number only when it was accepted.
  void adoptIntent(int64_t n) {
    if (quelvo::adoptIntent(generation, n) && args.onOwnIntent) args.onOwnIntent(n);
  }
  // Only the very next number can be the run's own step: at 5 it takes 6 and ignores 5 and 7. The
  // owner is told before the run moves.
  void adoptOperation(int64_t n) {
    if (n != operation + 1) return;
    if (args.onOwnOperation) args.onOwnOperation(n);
    operation = n;
  }
  void trace(const std::string& text) const { engine->trace(text); }
  // With toState false the state argument is ignored. An empty error leaves the shown error as it
  // is and does not clear it.
  void release(bool toState, ConnectState state, std::optional<std::string> error) {
    ctx->rebuild([&] {
      ctx->model().connect._connectPressed = false;
      if (toState) ctx->setConnectState(state);
      if (error) ctx->_setHomeError(std::move(error), origin);
    });
  }
};

namespace connect_run {

inline std::string protocolName(VPNProtocolType protocol) {
  return std::string(memberName(protocol));
}

inline bool startsWith(const std::string& text, std::string_view prefix) {
  // Searching backwards from position 0 can match only at the start, so the rest of the text is
  // not scanned.
  return text.rfind(prefix, 0) == 0;
}

// The stop of the start this operation's attempt owns.
Task<bool> stopNewAttempt(std::shared_ptr<ConnectOperation::Run> run);

}  // namespace connect_run
}  // namespace quelvo
