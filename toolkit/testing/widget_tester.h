#pragma once
// The headless tester: mounts a widget on a RootView driven by a fake clock, pumps frames, finds
// elements and reads them, and sends taps, drags, flings, text and keys. Never needs a display.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "widgets/app_host.h"
#include "widgets/canvas.h"
#include "widgets/date_picker.h"
#include "widgets/element.h"
#include "widgets/root_view.h"

namespace quelvo {

class Finder {
 public:
  Finder(Key key);  // NOLINT: a key is the most common finder
  Finder(std::string description, std::function<bool(const Element&)> match)
      : description_(std::move(description)), match_(std::move(match)) {}
  bool matches(const Element& e) const { return match_(e); }
  const std::string& description() const { return description_; }

 private:
  std::string description_;
  std::function<bool(const Element&)> match_;
};

Finder byKey(Key key);
Finder byKeyPrefix(std::string prefix);
// Text and rich-text widgets showing exactly (or containing) text.
Finder byText(std::string text, bool contains = false);
// Widgets whose typeName() is name ("Text", "TextField", "Switch", ...).
Finder byTypeName(std::string name);
template <class W>
Finder byType() {
  return Finder(std::string("type ") + typeid(W).name(),
                [](const Element& e) { return e.widget().as<W>() != nullptr; });
}
// Controls whose tooltip or accessible label is label.
Finder byLabel(std::string label);

// One backdrop blur of a painted frame: its sigma and the rectangle it covers in root px.
struct BackdropBlurRecord {
  double sigma = 0;
  Rect rect;
  bool rounded = false;  // clipped to a rounded outline
};

class WidgetTester : public AppHost {
 public:
  // Uses clock when given (it must be the installed scheduler), otherwise installs its own.
  explicit WidgetTester(FakeScheduler* clock = nullptr);
  ~WidgetTester() override;
  WidgetTester(const WidgetTester&) = delete;
  WidgetTester& operator=(const WidgetTester&) = delete;

  FakeScheduler& clock() { return *clock_; }
  RootView& view() { return *view_; }

  void pumpWidget(Widget w);
  // Advances the fake clock by d (frames run on the way, as they fall due), then runs a frame.
  void pump(Duration d = Duration(0));
  // Pumps frame by frame until nothing asks for another one; false when maxFrames was reached
  // first (a repeating animation never settles).
  bool pumpAndSettle(int maxFrames = 300);
  void mount(Widget root) override { pumpWidget(std::move(root)); }

  std::vector<Element*> findAll(const Finder& f) const;
  Element* find(const Finder& f) const;
  Element* findText(const std::string& text) const { return find(byText(text)); }
  bool exists(const Finder& f) const { return find(f) != nullptr; }
  size_t count(const Finder& f) const { return findAll(f).size(); }

  // Reading a node (the first match; throws when nothing matches).
  std::string textOf(const Finder& f) const;
  std::optional<Color> colorOf(const Finder& f) const;
  // The product of the opacities on the way from the root (0 when hidden).
  double opacityOf(const Finder& f) const;
  Size sizeOf(const Finder& f) const;
  Rect rectOf(const Finder& f) const;
  bool isEnabled(const Finder& f) const;
  // Whether the text field (or focus node) at f has keyboard focus.
  bool hasFocus(const Finder& f) const;
  // Whether the text field at f draws its caret now.
  bool caretShown(const Finder& f) const;
  // Where the text of the field at f (its editable line) lies, in root px.
  Rect textRectOf(const Finder& f) const;
  template <class S>
  S& stateOf(const Finder& f) const {
    Element* e = require(f);
    for (Element* x = e; x; x = firstChild(x))
      if (auto* se = dynamic_cast<StatefulElement*>(x))
        if (auto* s = dynamic_cast<S*>(&se->state())) return *s;
    throw std::runtime_error("no state of the requested type at " + f.description());
  }

  // Acting.
  void tap(const Finder& f);
  // A press and release at a point in root px (no time passes, so two make a double click).
  void tapAt(Offset at, PointerKind kind = PointerKind::mouse);
  // Presses at from, moves by delta over steps frames, releases.
  void dragAt(Offset from, Offset delta, int steps = 10);
  // The right and middle mouse buttons, and the back button.
  void rightClickAt(Offset at);
  void middleClickAt(Offset at);
  void backButton();
  // Rests the pointer there (tooltips show after RootView::kTooltipDelay); hoverExit leaves.
  void hover(const Finder& f);
  void hoverAt(Offset at);
  void hoverExit();
  void pressDown(const Finder& f);
  void pressUp();
  void pressCancel();
  void longPress(const Finder& f);
  // Drags by delta over steps frames (16 ms each), then releases.
  void drag(const Finder& f, Offset delta, int steps = 10);
  // Drags by delta and releases at speed px/s along it.
  void fling(const Finder& f, Offset delta, double speed);
  void enterText(const Finder& f, const std::string& text);
  void sendKey(const std::string& key, const std::string& text = {}, bool shift = false,
               bool ctrl = false);
  // Sends e as it stands, marked synthesized (as every key the tester sends).
  void sendKeyEvent(KeyEvent e);
  // Types text into the focused field, one key per character.
  void typeText(const std::string& text);
  // An input method's pre-edit in the focused field: shown composing at the caret (empty ends it).
  void enterComposing(const std::string& text);
  // The input method commits: the composed text as it stands, or text in its place.
  void commitComposing(std::optional<std::string> text = std::nullopt);
  // In an open date or time picker: turns to the day's month and taps it, taps the hour, the
  // minute and OK, or dismisses it (Escape). false when the day or time cannot be tapped.
  bool pickDate(const CivilDate& day);
  bool pickTime(const TimeOfDay& time);
  void dismissPicker();

  // Media and locale.
  void setMedia(const MediaData& m);
  void setSize(Size s);
  void setTextScale(double k);
  void setReducedMotion(bool on);
  void setTvMode(bool on);
  void setInsets(EdgeInsets padding, EdgeInsets viewInsets = {});
  void setLocale(const std::string& locale, TextDirection dir = TextDirection::ltr);

  // The draw calls of the current tree.
  RecordingCanvas paint() const;
  // Paints the tree as the window would (clipped to what the frames since the last call changed)
  // onto an image surface; answers how many render objects were painted.
  size_t paintFrame();
  // What the frames since the last paintFrame() changed.
  const FrameDamage& pendingDamage() const { return pendingDamage_; }
  // The backdrop blurs the current tree paints, in paint order.
  std::vector<BackdropBlurRecord> backdropBlurs() const;

 private:
  Element* require(const Finder& f) const;
  static Element* firstChild(Element* e);
  void flush();

  std::unique_ptr<ScopedFakeScheduler> ownClock_;
  FakeScheduler* clock_;
  std::unique_ptr<RootView> view_;
  AppHost* previousHost_ = nullptr;
  Offset pressAt_;
  FrameDamage pendingDamage_;
};

}  // namespace quelvo
