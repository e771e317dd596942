/*
 * Draws a stack of entries over one another and lets code outside the tree add, remove or refresh
 * them through shared OverlayEntry handles. An entry holds back pointers to its overlay and to the
 * state showing it; insert(), remove() and the entry state's lifecycle methods keep these in step,
 * and null means not inserted or not built.
 */
#include "widgets/overlay.h"

#include <algorithm>

#include "widgets/basic.h"

namespace quelvo {

class OverlayEntryWidget : public StatefulWidget {
 public:
  std::shared_ptr<OverlayEntry> entry;
  std::unique_ptr<StateBase> createState() const override;
};

class OverlayEntryState : public State<OverlayEntryWidget> {
 public:
  void initState() override { widget().entry->state_ = this; }
  void didUpdateWidget(const OverlayEntryWidget& old) override {
    // Cleared only if it still points here, since another state may have taken over the entry by
    // now.
    if (old.entry->state_ == this) old.entry->state_ = nullptr;
    widget().entry->state_ = this;
  }
  void dispose() override {
    if (widget().entry->state_ == this) widget().entry->state_ = nullptr;
  }
  Widget build(BuildContext& context) override { return widget().entry->builder()(context); }
};

std::unique_ptr<StateBase> OverlayEntryWidget::createState() const {
  return std::make_unique<OverlayEntryState>();
}

void OverlayEntry::remove() {
  if (overlay_) overlay_->remove(this);
}

void OverlayEntry::markNeedsBuild() {
  if (state_) state_->setState();
}

std::unique_ptr<StateBase> OverlayWidget::createState() const {
  return std::make_unique<OverlayState>();
}

Widget Overlay(std::vector<std::shared_ptr<OverlayEntry>> initialEntries, Key key) {
  auto w = std::make_shared<OverlayWidget>();
  w->key = std::move(key);
  w->initialEntries = std::move(initialEntries);
  return w;
}

void OverlayState::initState() {
  for (auto& e : widget().initialEntries) insert(e);
}

void OverlayState::dispose() {
  // Callers may hold entries longer than the overlay lives; with the pointer cleared, a later
  // remove() on them does nothing.
  for (auto& e : entries_) e->overlay_ = nullptr;
  entries_.clear();
}

void OverlayState::insert(std::shared_ptr<OverlayEntry> entry, const OverlayEntry* above) {
  // An entry belongs to one overlay at a time, so inserting it again is ignored until it is
  // removed.
  if (!entry || entry->overlay_) return;
  entry->overlay_ = this;
  entry->id_ = nextId_++;
  auto at = entries_.end();
  if (above) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](auto& e) { return e.get() == above; });
    // With [app, menu, tip], inserting above menu lands between menu and tip. If above is not in
    // this overlay, the entry goes on top.
    if (it != entries_.end()) at = it + 1;
  }
  entries_.insert(at, std::move(entry));
  setState();
}

void OverlayState::remove(OverlayEntry* entry) {
  auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](auto& e) { return e.get() == entry; });
  if (it == entries_.end()) return;
  (*it)->overlay_ = nullptr;
  entries_.erase(it);
  setState();
}

OverlayState* OverlayState::of(BuildContext& context) {
  if (auto* se = dynamic_cast<StatefulElement*>(&context))
    if (auto* s = dynamic_cast<OverlayState*>(&se->state())) return s;
  return context.findAncestorState<OverlayState>();
}

Widget OverlayState::build(BuildContext&) {
  // Entries under the topmost opaque one stay built (and keep their state) but are hidden.
  size_t firstShown = 0;
  for (size_t i = entries_.size(); i-- > 0;)
    if (entries_[i]->opaque()) {
      firstShown = i;
      break;
    }
  Widgets children;
  for (size_t i = 0; i < entries_.size(); ++i) {
    auto w = std::make_shared<OverlayEntryWidget>();
    w->entry = entries_[i];
    // The id keeps an entry's state with it when neighbours come and go. Removing and reinserting
    // an entry gives it a new id, and so a fresh state.
    w->key = Key("overlay-entry-" + std::to_string(entries_[i]->id_));
    children.push_back(
        PositionedFill(Visibility({.visible = i >= firstShown, .maintainSize = true, .child = w})));
  }
  return Stack(children, {.fit = StackFit::expand});
}

}  // namespace quelvo
