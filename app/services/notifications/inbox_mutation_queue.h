#pragma once
#include <functional>
#include <memory>
#include <string>

#include "foundation/task.h"

namespace quelvo {

// Per-key serial actions (hide and restore of one entry): one key's actions run in call order,
// each after the previous ended well or not; different keys run independently.
class InboxMutationQueue {
 public:
  using Action = std::function<Task<bool>()>;
  Task<bool> run(const std::string& key, Action action);
  bool idle() const;

 private:
  struct Tails;
  std::shared_ptr<Tails> tails_ = makeTails();
  static std::shared_ptr<Tails> makeTails();
};

}  // namespace quelvo
