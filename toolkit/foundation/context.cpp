#include "foundation/context.h"

namespace quelvo {
namespace {
ContextSnapshot& current() {
  static ContextSnapshot snapshot;
  return snapshot;
}
}  // namespace

ContextSnapshot ContextSnapshot::capture() { return current(); }

void ContextSnapshot::makeCurrent(const ContextSnapshot& snapshot) { current() = snapshot; }

const void* ContextSnapshot::lookup(const void* key) const {
  for (const Node* n = node_.get(); n; n = n->parent.get()) {
    if (n->key == key) return n->value.get();
  }
  return nullptr;
}

ContextSnapshot ContextSnapshot::with(const void* key, std::shared_ptr<const void> value) const {
  return ContextSnapshot(std::make_shared<const Node>(Node{key, std::move(value), node_}));
}

ContextSnapshot::Enter::Enter(const ContextSnapshot& snapshot) {
  auto prev = std::make_shared<ContextSnapshot>(current());
  previous_ = prev;
  current() = snapshot;
}

ContextSnapshot::Enter::~Enter() {
  current() = *static_cast<const ContextSnapshot*>(previous_.get());
}

ContextScope::ContextScope(ContextSnapshot next) : previous_(ContextSnapshot::capture()) {
  ContextSnapshot::makeCurrent(next);
}

ContextScope::ContextScope(ContextScope&& other) noexcept
    : previous_(std::move(other.previous_)), active_(other.active_) {
  other.active_ = false;
}

ContextScope::~ContextScope() {
  if (active_) ContextSnapshot::makeCurrent(previous_);
}

}  // namespace quelvo
