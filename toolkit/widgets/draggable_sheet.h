#pragma once
// A sheet dragged between a minimum and a maximum share of its parent's height, optionally
// snapping to sizes on release, driven by a controller. An inner list built with the sheet's
// scroll controller drags the sheet while the list is at its top.
#include <functional>
#include <optional>
#include <vector>

#include "widgets/scroll.h"

namespace quelvo {

class DraggableSheetState;

class DraggableSheetController : public ChangeNotifier {
 public:
  ~DraggableSheetController() override;
  bool attached() const { return sheet_ != nullptr; }
  // The current size as a share of the parent's height (0 when not attached).
  double size() const;
  double pixels() const { return sizeToPixels(size()); }
  double sizeToPixels(double size) const;
  double pixelsToSize(double pixels) const;
  void jumpTo(double size);
  // Completes when the sheet arrives, or when a drag or another animation interrupts it.
  Task<void> animateTo(double size, Duration duration, Curve curve = Curves::easeOut);

  // Framework internals.
  void attach(DraggableSheetState* s) { sheet_ = s; }
  void detach(DraggableSheetState* s) {
    if (sheet_ == s) sheet_ = nullptr;
  }

 private:
  DraggableSheetState* sheet_ = nullptr;
};

struct DraggableSheetOptions {
  Key key;
  double initialSize = 0.5;
  double minSize = 0.25;
  double maxSize = 1.0;
  bool snap = false;
  // Stops between min and max; min and max are always stops.
  std::vector<double> snapSizes;
  // A release faster than this (px/s) goes to the next stop in its direction.
  double flingVelocity = 500;
  Duration snapDuration{200};
  Borrowed<DraggableSheetController> controller;  // owned by the page
  std::function<void(double size)> onSizeChanged;
  std::function<Widget(BuildContext&, ScrollController&)> builder;
};

class DraggableSheetWidget : public StatefulWidget {
 public:
  DraggableSheetOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget DraggableSheet(DraggableSheetOptions options);

class DraggableSheetState : public State<DraggableSheetWidget> {
 public:
  void initState() override;
  void didUpdateWidget(const DraggableSheetWidget& old) override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  double size() const { return size_; }
  double available() const { return available_; }
  void setSize(double s);
  Task<void> animateTo(double s, Duration d, Curve c);
  void stopAnimation();
  // The stops a release may settle on, ascending.
  std::vector<double> stops() const;
  // Finger movement (down positive) in px; answers the part the sheet did not use.
  double drag(double delta, bool listAtTop);
  // Settles after a drag released at velocity (down positive); false when no drag moved it.
  bool release(double velocity);

 private:
  double clampSize(double s) const;
  void bindController(Borrowed<DraggableSheetController> c);
  Borrowed<DraggableSheetController> controller_;
  double size_ = 0;
  double available_ = 0;
  bool dragged_ = false;
  ScrollController inner_;
  std::unique_ptr<Ticker> ticker_;
  std::optional<Completer<void>> done_;
  Subscription escape_;
};

}  // namespace quelvo
