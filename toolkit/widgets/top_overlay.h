#pragma once
// In-window overlays: a cross-fading switcher (a new child fades in while the old one fades out)
// and the app-wide top overlay, one entry of the root overlay above everything else, whose content
// cross-fades as it is shown, replaced and hidden.
#include <memory>

#include "widgets/animation.h"

namespace quelvo {

class OverlayEntry;
class RootView;

// A child with another key than the shown one cross-fades in; a null child fades out.
struct CrossFadeOptions {
  Key key;
  Duration duration{250};
  bool fadeInFirst = false;  // the first child fades in too
  Widget child;
};
class CrossFadeSwitcherWidget : public StatefulWidget {
 public:
  CrossFadeOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget CrossFadeSwitcher(CrossFadeOptions options);

class TopOverlay {
 public:
  explicit TopOverlay(RootView& root) : root_(root) {}
  ~TopOverlay();
  TopOverlay(const TopOverlay&) = delete;
  TopOverlay& operator=(const TopOverlay&) = delete;
  // Shows content (keyed: another key cross-fades from the shown one).
  void show(Widget content);
  void hide() { show(nullptr); }
  bool showing() const { return static_cast<bool>(content_); }

 private:
  RootView& root_;
  Widget content_;
  std::shared_ptr<OverlayEntry> entry_;
};

}  // namespace quelvo
