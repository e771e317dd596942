#include "widgets/focus.h"

#include <algorithm>

#include "widgets/element.h"
#include "widgets/focus_traversal.h"
#include "widgets/root_view.h"

namespace quelvo {
namespace {
FocusHighlightStrategy& strategy() {
  static FocusHighlightStrategy s = FocusHighlightStrategy::automatic;
  return s;
}
}  // namespace

void FocusManager::setHighlightStrategy(FocusHighlightStrategy s) { strategy() = s; }
FocusHighlightStrategy FocusManager::highlightStrategy() { return strategy(); }

bool FocusManager::highlightShown() const {
  return strategy() == FocusHighlightStrategy::alwaysTraditional || !lastInputPointer_;
}

// Listeners hear only of a visible change: under alwaysTraditional, switching from keys to pointer
// is recorded silently.
void FocusManager::noteInput(bool pointer) {
  if (pointer == lastInputPointer_) return;
  const bool before = highlightShown();
  lastInputPointer_ = pointer;
  if (highlightShown() != before) notifyListeners();
}

FocusNode::~FocusNode() {
  if (root_) root_->focus().forget(this);
}

void FocusNode::requestFocus() {
  if (!root_ || !element_) {
    pending_ = true;  // focused when it is attached
    return;
  }
  root_->focus().focus(this);
}

void FocusNode::unfocus() {
  pending_ = false;
  if (root_ && focused_) root_->focus().focus(nullptr);
}

// root must not be null. A node has one entry in attached_ at most, so the entry for its former
// element is dropped before the new one is added.
void FocusNode::attach(RootView* root, Element* element) {
  if (root_ && root_ != root) root_->focus().forget(this);
  if (root_ && element_) root_->focus().attached_.erase(element_);
  root_ = root;
  element_ = element;
  root_->focus().attached_[element] = this;
  root_->focus().known_.insert(this);
  if (pending_) {
    pending_ = false;
    root_->focus().focus(this);
  }
}

void FocusNode::detach(Element* element) {
  // The node may already have been attached to another element; a late detach from the old host
  // must not undo that.
  if (element_ != element) return;
  if (root_) root_->focus().attached_.erase(element);
  element_ = nullptr;
  if (root_ && focused_) root_->focus().focus(nullptr);
}

void FocusManager::focus(FocusNode* node) {
  if (node == primary_) return;
  if (node != &standIn_) standInId_ = 0, standInPress_ = nullptr, standInBox_ = nullptr;
  FocusNode* old = primary_;
  primary_ = node;
  if (old) {
    old->focused_ = false;
    old->notifyListeners();
  }
  if (node) {
    node->focused_ = true;
    node->notifyListeners();
  }
  notifyListeners();
}

FocusManager::~FocusManager() {
  for (auto* n : known_) {
    n->root_ = nullptr;
    n->element_ = nullptr;
    n->focused_ = false;
  }
}

// Also called from ~FocusNode, so the node itself is not notified, just the manager's listeners.
void FocusManager::forget(FocusNode* node) {
  known_.erase(node);
  if (node->element_) attached_.erase(node->element_);
  if (primary_ == node) {
    primary_ = nullptr;
    notifyListeners();
  }
}

std::vector<FocusNode*> FocusManager::traversalOrder() const {
  std::vector<FocusNode*> out;
  std::function<void(Element&)> walk = [&](Element& e) {
    auto it = attached_.find(&e);
    if (it != attached_.end()) out.push_back(it->second);
    e.visitChildren(walk);
  };
  if (auto* r = root_.rootElement()) walk(*r);
  return out;
}

const RenderBox* FocusManager::focusedControlBox() const {
  return primary_ == &standIn_ && standInAlive_ ? standInBox_ : nullptr;
}

// Moving from control 7 to 9 leaves primary_ unchanged, so focus() would return early; the
// notifications are sent here instead. Calling again with id 7 refreshes the callback and box
// without notifying.
void FocusManager::focusControl(uint64_t id, std::function<void()> press, const RenderBox* box,
                                Alive alive) {
  standInPress_ = std::move(press);
  standInBox_ = box, standInAlive_ = std::move(alive);
  if (primary_ == &standIn_ && standInId_ != id) {
    // From one plain control to another: listeners hear the move as any other.
    standInId_ = id;
    standIn_.notifyListeners();
    notifyListeners();
    return;
  }
  standInId_ = id;
  focus(&standIn_);
}

bool FocusManager::next(bool backwards) {
  auto order = traversalOrder();
  order.erase(
      std::remove_if(order.begin(), order.end(), [](FocusNode* n) { return n->skipTraversal; }),
      order.end());
  if (order.empty()) return false;
  auto it = std::find(order.begin(), order.end(), primary_);
  size_t i;
  if (it == order.end())
    i = backwards ? order.size() - 1 : 0;
  else {
    size_t cur = static_cast<size_t>(it - order.begin());
    // No wrapping: with three nodes, going forward from index 2 answers false and the focus stays.
    if (backwards ? cur == 0 : cur + 1 == order.size()) return false;
    i = backwards ? cur - 1 : cur + 1;
  }
  focus(order[i]);
  return true;
}

FocusNode* FocusManager::nodeAtOrAbove(const Element* e) const {
  for (; e; e = e->parent()) {
    auto it = attached_.find(const_cast<Element*>(e));
    if (it != attached_.end()) return it->second;
  }
  return nullptr;
}

Subscription FocusManager::addKeyHandler(std::function<bool(const KeyEvent&)> handler) {
  int id = nextHandler_++;
  handlers_[id] = std::move(handler);
  // The removal uses this, so it must not run after the manager is destroyed.
  return Subscription([this, id] { handlers_.erase(id); });
}

bool FocusManager::dispatch(const KeyEvent& e) {
  // The focused node first, then the nodes of its ancestors (scopes, groups).
  if (primary_) {
    for (const Element* at = primary_->element(); at;) {
      FocusNode* n = nodeAtOrAbove(at);
      if (!n) break;
      if (n->onKey && n->onKey(e)) return true;
      at = n->element() ? n->element()->parent() : nullptr;
    }
  }
  if (primary_ == &standIn_ && e.down && isActivationKey(e) && standInPress_ && standInAlive_) {
    // Called through a copy, because the press may move the focus and thereby clear standInPress_.
    auto press = standInPress_;
    press();
    return true;
  }
  // A Tab press ends here even if nothing moved; the handlers below do not see it.
  if (e.down && e.key == "Tab") return traverse ? traverse(e.shift) : next(e.shift);
  // Handlers may add or remove handlers while running. The copy keeps the iteration valid, and the
  // count check skips one removed by an earlier handler. Ids ascend, so reverse order is latest
  // first.
  auto handlers = handlers_;
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
    if (handlers_.count(it->first) && it->second(e)) return true;
  return e.down && arrows && arrows(e);
}

}  // namespace quelvo
