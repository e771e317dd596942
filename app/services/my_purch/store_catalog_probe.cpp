/*
 * Races a catalogue load against a timer and an optional cancel token. All three report through
 * StoreCatalogProbeRun::finish, which stops the timer, takes its callback off the token and
 * completes the caller's future.
 */
#include "services/my_purch/store_catalog_probe.h"

#include <memory>
#include <optional>

#include "services/my_purch/my_purch.h"
#include "services/my_purch/store_catalog_cancel.h"

namespace quelvo {

namespace {

struct StoreCatalogProbeRun {
  Completer<StoreCatalogOutcome> done;
  TimerHandle timer;
  StoreCatalogCancel* cancel = nullptr;
  std::optional<uint64_t> callback;

  void finish(StoreCatalogOutcome outcome) {
    timer.cancel();
    if (cancel && callback) cancel->remove(*callback);
    callback.reset();
    done.complete(outcome);
  }
};

}  // namespace

Task<StoreCatalogOutcome> StoreCatalogProbe::load(StoreCatalogCancel* cancel) {
  if (cancel && cancel->cancelled()) return readyTask(StoreCatalogOutcome::unresponsive);
  auto run = std::make_shared<StoreCatalogProbeRun>();
  run->cancel = cancel;
  std::weak_ptr<StoreCatalogProbeRun> weak = run;
  if (cancel) {
    // The token holds the run weakly, so a long-lived token does not keep a finished probe in
    // memory.
    run->callback = cancel->add([weak] {
      if (auto r = weak.lock()) {
        r->callback.reset();  // the token drops its callbacks as it runs them
        r->finish(StoreCatalogOutcome::unresponsive);
      }
    });
  }
  run->timer = scheduler().after(wait, [run] { run->finish(StoreCatalogOutcome::unresponsive); });
  Task<void> load;
  try {
    load = MyPurch::getPurchases();
  } catch (...) {
    run->finish(StoreCatalogOutcome::unresponsive);
    return run->done.future();
  }
  // Held weakly: a load that never ends must not keep itself alive through its own callback.
  std::weak_ptr<Task<void>::State> state = load.state();
  load.onDone([run, state] {
    try {
      // get() rethrows a failed load's exception, which is how a failure reaches the catch below.
      if (auto s = state.lock()) Task<void>(s).get();
    } catch (...) {
      run->finish(StoreCatalogOutcome::unresponsive);
      return;
    }
    // A load can end normally although the store query failed, so the recorded failure decides:
    // queryFailed gives refused, and anything else counts as loaded.
    run->finish(MyPurch::catalogFailure() == StoreCatalogFailure::queryFailed
                    ? StoreCatalogOutcome::refused
                    : StoreCatalogOutcome::loaded);
  });
  return run->done.future();
}

}  // namespace quelvo
