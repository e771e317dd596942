#include "services/notifications/inbox_mutation_queue.h"

#include <map>
#include <utility>

#include "foundation/serial_chain.h"

namespace quelvo {

struct InboxMutationQueue::Tails {
  std::map<std::string, SerialChain> chains;
};

std::shared_ptr<InboxMutationQueue::Tails> InboxMutationQueue::makeTails() {
  return std::make_shared<Tails>();
}

bool InboxMutationQueue::idle() const { return tails_->chains.empty(); }

Task<bool> InboxMutationQueue::run(const std::string& key, Action action) {
  SerialChain& chain = tails_->chains[key];
  Task<bool> task = chain.run<bool>(std::move(action));
  std::weak_ptr<Tails> weak = tails_;
  task.onDone([weak, key] {
    auto tails = weak.lock();
    if (!tails) return;
    auto it = tails->chains.find(key);
    if (it != tails->chains.end() && it->second.idle()) tails->chains.erase(it);
  });
  return task;
}

}  // namespace quelvo
