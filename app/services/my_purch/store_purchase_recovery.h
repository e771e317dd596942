#pragma once
// Store purchases that did not end inside their checkout: every purchased or restored record of a
// recoverable product is kept until it is verified and completed, verified once at a time per
// record, and counted for the restore's report. Also the restore prompt hook, which never offers
// a restore on this desktop.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "platform/store_client.h"

namespace quelvo {

class StorePurchaseRecovery {
 public:
  struct Hooks {
    std::function<bool(const std::string& productId)> recoverable;
    std::function<bool()> signedIn;
    std::function<Task<bool>(StorePurchase)> verify;
    std::function<Task<void>(StorePurchase)> complete;
    std::function<bool(const StorePurchase&)> consumedAfterDelivery;
  };
  struct Tally {
    size_t pending = 0;
    size_t seen = 0;
    size_t completed = 0;
  };

  explicit StorePurchaseRecovery(Hooks hooks) : hooks_(std::move(hooks)) {}

  // Verified and completed. Callers asking while a record's verification runs share it.
  Task<bool> process(StorePurchase record);
  // Every pending record at once; true when all end completed (or none is pending).
  Task<bool> retryPending();
  // Subscribes to the store's purchase stream once; raises when the stream cannot be had.
  void listen(StoreClient& store);
  Tally tally() const { return {pending_.size(), seen_.size(), completed_.size()}; }
  void resetTally();

 private:
  Task<bool> _verifyAndComplete(std::string key, StorePurchase record);
  Task<bool> _run(std::string key, StorePurchase record, uint64_t seq);

  Hooks hooks_;
  std::map<std::string, StorePurchase> pending_;
  std::map<std::string, std::pair<uint64_t, Task<bool>>> inFlight_;
  uint64_t seq_ = 0;
  std::set<std::string> seen_;
  std::set<std::string> completed_;
  bool listening_ = false;
  Subscription stream_;
};

class StoreRestoreOffer {
 public:
  static inline bool enabled = false;
  // Never offers a restore: no prompt is shown on this desktop.
  static Task<bool> maybeOffer();
  // Grows when a restore through the prompt landed; it never does here.
  static const ValueNotifier<int64_t>& restoredRevision();
};

}  // namespace quelvo
