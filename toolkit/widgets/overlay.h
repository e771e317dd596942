#pragma once
// The overlay: a stack of entries above the page, each built by its own builder. The root puts the
// app in the first entry; menus (and later dialogs, sheets and snack bars) insert entries above it.
#include <functional>
#include <memory>
#include <vector>

#include "widgets/element.h"

namespace quelvo {

class OverlayState;

class OverlayEntry : public std::enable_shared_from_this<OverlayEntry> {
 public:
  explicit OverlayEntry(std::function<Widget(BuildContext&)> builder, bool opaque = false)
      : builder_(std::move(builder)), opaque_(opaque) {}
  // Takes the entry out of its overlay (no-op when not inserted).
  void remove();
  // Rebuilds the entry's content on the next frame.
  void markNeedsBuild();
  bool mounted() const { return overlay_ != nullptr; }
  // An opaque entry hides the entries below it from painting and pointers (they stay built).
  bool opaque() const { return opaque_; }
  const std::function<Widget(BuildContext&)>& builder() const { return builder_; }

 private:
  friend class OverlayState;
  friend class OverlayEntryState;
  std::function<Widget(BuildContext&)> builder_;
  bool opaque_;
  OverlayState* overlay_ = nullptr;
  StateBase* state_ = nullptr;
  uint64_t id_ = 0;
};

class OverlayWidget : public StatefulWidget {
 public:
  std::vector<std::shared_ptr<OverlayEntry>> initialEntries;
  std::unique_ptr<StateBase> createState() const override;
};
Widget Overlay(std::vector<std::shared_ptr<OverlayEntry>> initialEntries, Key key = {});

class OverlayState : public State<OverlayWidget> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;
  // Inserts entry on top, or just above `above` when given.
  void insert(std::shared_ptr<OverlayEntry> entry, const OverlayEntry* above = nullptr);
  void remove(OverlayEntry* entry);
  const std::vector<std::shared_ptr<OverlayEntry>>& entries() const { return entries_; }
  // The nearest overlay above context.
  static OverlayState* of(BuildContext& context);

 private:
  std::vector<std::shared_ptr<OverlayEntry>> entries_;
  uint64_t nextId_ = 1;
};

}  // namespace quelvo
