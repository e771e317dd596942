#pragma once
// The root of one widget tree: builds dirty elements, lays out and paints in frames driven by the
// scheduler, routes pointers and keys, and owns focus. Hosts (the GTK render host, the headless
// tester) own one and feed it size, media and input.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "foundation/scheduler.h"
#include "widgets/focus.h"
#include "widgets/inherited.h"
#include "widgets/render.h"
#include "widgets/repaint_boundary.h"

namespace quelvo {

class Canvas;
class Element;
class RenderBox;

// Something that wants a callback every frame while active (animations).
class Ticker {
 public:
  explicit Ticker(std::function<void(Duration elapsed)> onTick) : onTick_(std::move(onTick)) {}
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  void start();
  void stop();
  bool active() const { return root_ != nullptr; }
  // An animation that runs until stopped (a spinner) rather than towards an end.
  void setLooping(bool looping) { looping_ = looping; }
  bool looping() const { return looping_; }
  // A loop whose picture moves too little between two loop frames to show it (a slow ambient
  // ring) ticks at most once per pace; its values still follow the clock. Zero: every frame.
  void setPace(Duration pace) { pace_ = pace; }
  Duration pace() const { return pace_; }
  // Whether a frame at now ticks it: its pace has passed since its last tick, within half a frame.
  bool dueAt(MonoTime now) const;
  MonoTime startTime() const { return start_; }
  void tick(MonoTime now);

 private:
  std::function<void(Duration)> onTick_;
  RootView* root_ = nullptr;
  MonoTime start_{};
  std::optional<MonoTime> lastTick_;
  Duration pace_{0};
  bool looping_ = false;
};

class RootView {
 public:
  static constexpr Duration kFrameInterval{16};
  // The pace of frames that only looping animations ask for (ambient art), once a host sets it.
  static constexpr Duration kLoopFrameInterval{33};

  RootView();
  ~RootView();
  RootView(const RootView&) = delete;
  RootView& operator=(const RootView&) = delete;
  // The most recently created root still alive (tickers and focus nodes attach to it).
  static RootView* current();

  // Shows root; a later call reconciles the new root with the current tree.
  void mount(Widget root);
  void setMedia(const MediaData& media);
  const MediaData& media() const { return media_; }
  void setLocale(const LocaleData& locale);
  const LocaleData& locale() const { return locale_; }

  // Runs one frame now: tickers, builds, layout, post-frame callbacks, then asks for a paint.
  void frame();
  bool frameScheduled() const { return frameTimer_.active(); }
  // Inside frame(): builds, layout or post-frame callbacks are running.
  bool buildingFrame() const { return inFrame_; }
  bool hasActiveTickers() const { return !tickers_.empty(); }
  // A ticker runs towards an end (a transition), not one that loops until stopped.
  bool hasFiniteTickers() const;
  // How often frames that only loops ask for come.
  Duration loopPace() const;
  // Frames that only looping tickers ask for come at this interval (kFrameInterval until set);
  // their values follow the clock, so a slower pace keeps their timing. Anything else (a
  // rebuild, a transition, input) brings the next frame forward to kFrameInterval.
  void setLoopFrameInterval(Duration interval) { loopFrameInterval_ = interval; }
  // Whether anyone can see the view (its window is shown and not minimised). An unseen view ticks
  // no looping ticker and asks for no frame on their behalf, so ambient art costs nothing in the
  // tray; builds, post-frame callbacks and transitions still get their frames, so work that waits
  // for one goes on. Shown again, the loops run on at once: their values follow the clock.
  void setShown(bool shown);
  bool shown() const { return shown_; }
  // Asks for a frame that repaints everything (a change the root cannot see, such as a render
  // object's own state).
  void scheduleFrame();
  // Paints the tree; after a frame that changed only repaint boundaries, boxes outside the
  // canvas's clip are culled.
  void paint(Canvas& canvas);
  // What the last frame changed on screen (the host invalidates that much).
  const FrameDamage& damage() const { return damage_; }
  int frameCount() const { return frames_; }
  // Changes after every frame that may have changed the semantics (collectSemantics); frames
  // that only repainted boundaries whose subtrees declare the same semantics leave it.
  uint64_t semanticsRevision() const { return semanticsRevision_; }

  // Input, in logical px of the root.
  void pointerDown(Offset at, PointerKind kind = PointerKind::mouse);
  void pointerMove(Offset at);
  // velocity overrides the measured release speed (px/s), as a fling does.
  void pointerUp(Offset at, std::optional<Offset> velocity = std::nullopt);
  void pointerCancel();
  // A wheel or touchpad scroll of delta px (positive: towards the end of the content).
  void pointerScroll(Offset at, Offset delta);
  bool dispatchKey(const KeyEvent& e);
  // Sees every key-down before any handler and cannot consume it.
  [[nodiscard]] Subscription addKeyObserver(std::function<void(const KeyEvent&)> observer);
  // Where the last press began (root px).
  std::optional<Offset> lastPointerDown() const { return lastDown_; }
  // The other mouse buttons: a right click and a middle click at a point, and the back button,
  // which asks for back as the system back does.
  void secondaryTap(Offset at);
  void middleTap(Offset at);
  bool backButton();
  // The pointer moving with no button held (tooltips), and leaving the window.
  void pointerHover(Offset at);
  void pointerExit();
  static constexpr Duration kTooltipDelay{500};
  FocusManager& focus() { return focus_; }

  Element* rootElement() const { return root_.get(); }
  // Builds every mounted element again on the next frame (a change that no inherited value
  // carries, such as the interface language); states, routes and focus stay.
  void rebuildAll();
  // The overlay the app's root is the first entry of.
  class OverlayState* overlay() const;
  std::function<void()> onNeedsPaint;
  // The pointer's shape changed (hover over an object with a mouse cursor, or leaving it).
  std::function<void(const std::string& cursor)> onMouseCursor;
  const std::string& mouseCursor() const { return cursor_; }
  // Called once, after the first frame that laid out a mounted tree.
  std::function<void()> onFirstFrame;

  // Framework internals.
  void markDirty(Element* e);
  void forget(Element* e);
  void addPostFrameCallback(std::function<void()> fn);
  void addTicker(Ticker* t);
  void removeTicker(Ticker* t);
  RenderBox* hitTestRoot() const;

 private:
  Widget wrap() const;
  void buildDirty();
  void requestFrame(bool loopsOnly = false);

  Widget app_;
  std::shared_ptr<class OverlayEntry> appEntry_;
  std::unique_ptr<Element> root_;
  MediaData media_;
  LocaleData locale_;
  std::set<Element*> dirty_;
  std::vector<std::function<void()>> postFrame_;
  std::set<Ticker*> tickers_;
  ScopedTimer frameTimer_;
  MonoTime lastFrame_{};
  Duration loopFrameInterval_ = kFrameInterval;
  bool shown_ = true;
  Duration frameTimerInterval_{0};
  int frames_ = 0;
  bool firstFrameSent_ = false;
  bool inFrame_ = false;
  FocusManager focus_;
  RootView* previous_ = nullptr;
  DamageTracker damageTracker_;
  std::optional<Offset> lastDown_;
  using KeyObservers = std::map<int, std::function<void(const KeyEvent&)>>;
  std::shared_ptr<KeyObservers> keyObservers_ = std::make_shared<KeyObservers>();
  int nextKeyObserver_ = 0;
  void sendPointer(PointerEvent::Phase phase, Offset at);
  FrameDamage damage_;
  uint64_t semanticsRevision_ = 0;
  Subscription focusChanged_;

  struct PointerTrack;
  std::unique_ptr<PointerTrack> pointer_;
  struct TooltipTrack;
  std::unique_ptr<TooltipTrack, void (*)(TooltipTrack*)> tooltip_{nullptr, nullptr};
  void hideTooltip();
  void setMouseCursor(const std::string& cursor);
  std::string cursor_;
};

}  // namespace quelvo
