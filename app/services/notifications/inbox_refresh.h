#pragma once
// Single-flight refreshes of one feed: plain calls during a pass join it, forced calls during a
// pass ask for exactly one more pass.
#include <functional>
#include <memory>
#include <optional>

#include "foundation/task.h"

namespace quelvo {

class InboxRefresh : public std::enable_shared_from_this<InboxRefresh> {
 public:
  using Body = std::function<Task<void>()>;
  Task<void> run(Body body, bool force);
  bool running() const { return running_.has_value(); }

 private:
  static Task<void> _loop(std::shared_ptr<InboxRefresh> self, Body body, Completer<void> done);
  std::optional<Task<void>> running_;
  bool again_ = false;
};

}  // namespace quelvo
