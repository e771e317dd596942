#pragma once
// A cancel token for a store catalogue wait: a flag and the callbacks of its current waiters.
#include <cstdint>
#include <functional>
#include <map>

namespace quelvo {

class StoreCatalogCancel {
 public:
  bool cancelled() const { return cancelled_; }
  // Sets the flag (it stays set), then runs the callbacks registered now, in order, each once.
  void cancel();
  // A waiter's callback; the id removes it again when the waiter finishes first.
  uint64_t add(std::function<void()> callback);
  void remove(uint64_t id);

 private:
  bool cancelled_ = false;
  uint64_t next_ = 0;
  std::map<uint64_t, std::function<void()>> callbacks_;
};

}  // namespace quelvo
