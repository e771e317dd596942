/*
 * Drives a RootView under a fake clock, so the test decides when time passes and frames run.
 * Finders are predicates over elements; the readers and gestures resolve one to its first match in
 * tree order, then read render objects or send input to the view. Taps and keys flush queued work
 * but run no frame themselves, so a test pumps before it reads what they changed. pressAt_ ties a
 * press to its later moves and release, and pendingDamage_ adds up the damage of frames until
 * paintFrame takes it.
 */
#include "testing/widget_tester.h"

#include <cmath>
#include <stdexcept>

#include "widgets/fonts.h"
#include "widgets/render.h"
#include "widgets/text.h"
#include "widgets/text_field.h"
#include "widgets/tracking_canvas.h"

namespace quelvo {
namespace {

// Visits a parent before its children, which makes the first match of a finder the outermost one.
void walk(Element& e, const std::function<void(Element&)>& fn) {
  fn(e);
  e.visitChildren([&](Element& c) { walk(c, fn); });
}

// Render objects in the element subtree, in tree order.
std::vector<RenderBox*> renders(Element& e) {
  std::vector<RenderBox*> out;
  walk(e, [&](Element& x) {
    // Only render elements count. An element of another kind that answers with a render object
    // from below it would otherwise list that object twice.
    if (dynamic_cast<RenderElement*>(&x) && x.renderObject()) out.push_back(x.renderObject());
  });
  return out;
}

TextInputTarget* inputIn(Element& e) {
  for (auto* r : renders(e))
    if (auto* t = dynamic_cast<TextInputTarget*>(r)) return t;
  return nullptr;
}

}  // namespace

Finder::Finder(Key key) : Finder(byKey(std::move(key))) {}

Finder byKey(Key key) {
  std::string d = "key \"" + key.value() + "\"";
  return Finder(d, [key](const Element& e) { return e.widget()->key == key; });
}

Finder byKeyPrefix(std::string prefix) {
  return Finder("key prefix \"" + prefix + "\"", [prefix](const Element& e) {
    // Global and empty keys are ruled out before value() is read, so an empty prefix matches every
    // element with a plain key and not those without one.
    const Key& k = e.widget()->key;
    return !k.isGlobal() && !k.empty() && k.value().starts_with(prefix);
  });
}

Finder byText(std::string text, bool contains) {
  return Finder("text \"" + text + "\"", [text, contains](const Element& e) {
    auto* t = e.widget().as<TextWidget>();
    if (!t) return false;
    std::string s = t->plainText();
    return contains ? s.find(text) != std::string::npos : s == text;
  });
}

Finder byTypeName(std::string name) {
  return Finder("type " + name,
                [name](const Element& e) { return e.widget()->typeName() == name; });
}

Finder byLabel(std::string label) {
  return Finder("label \"" + label + "\"", [label](const Element& e) {
    // Restricted to render elements so that a wrapper around a labelled control does not match as
    // well.
    auto* r = dynamic_cast<const RenderElement*>(&e) ? e.renderObject() : nullptr;
    return r && r->debugLabel() == label;
  });
}

// The scheduler has to be in place before the RootView is made, and the tester becomes the app
// host last, when its view exists. The host it replaces is kept for the destructor, so nested
// testers must be destroyed in reverse order.
WidgetTester::WidgetTester(FakeScheduler* clock) {
  if (!clock) {
    ownClock_ = std::make_unique<ScopedFakeScheduler>();
    clock = ownClock_.get();
  }
  clock_ = clock;
  registerFonts();
  view_ = std::make_unique<RootView>();
  // What the frames since the last paintFrame() changed, as the host's invalidations add up.
  view_->onNeedsPaint = [this] {
    const FrameDamage& d = view_->damage();
    if (d.full) pendingDamage_ = FrameDamage{};
    // Rectangles are worth collecting only while the pending damage is partial; full damage
    // already covers them.
    if (!pendingDamage_.full)
      pendingDamage_.rects.insert(pendingDamage_.rects.end(), d.rects.begin(), d.rects.end());
  };
  previousHost_ = setAppHost(this);
}

WidgetTester::~WidgetTester() {
  setAppHost(previousHost_);
  view_.reset();
  // Runs what the teardown left in the queue while the clock still exists, so that a clock shared
  // with the caller is handed back without tasks from this view.
  clock_->runUntilIdle();
}

void WidgetTester::flush() { clock_->runUntilIdle(); }

void WidgetTester::pumpWidget(Widget w) {
  view_->mount(std::move(w));
  // Work queued by the mount runs before the frame, so its state changes are part of that first
  // frame; the second flush runs what the frame itself queued.
  flush();
  view_->frame();
  flush();
}

// A zero duration leaves the clock alone but still runs a frame. The flush before the frame lets
// callbacks that fell due change state in time to be shown.
void WidgetTester::pump(Duration d) {
  if (d.count() > 0) clock_->advance(d);
  flush();
  view_->frame();
  flush();
}

bool WidgetTester::pumpAndSettle(int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    // Checked before each pump, so a tree already at rest returns true without a frame or any time
    // passing. The check after the loop covers a tree that settled on the very last frame.
    if (!view_->frameScheduled() && !view_->hasActiveTickers()) return true;
    pump(RootView::kFrameInterval);
  }
  return !view_->frameScheduled() && !view_->hasActiveTickers();
}

std::vector<Element*> WidgetTester::findAll(const Finder& f) const {
  std::vector<Element*> out;
  if (auto* r = view_->rootElement())
    walk(*r, [&](Element& e) {
      if (f.matches(e)) out.push_back(&e);
    });
  return out;
}

Element* WidgetTester::find(const Finder& f) const {
  auto all = findAll(f);
  return all.empty() ? nullptr : all.front();
}

Element* WidgetTester::require(const Finder& f) const {
  Element* e = find(f);
  if (!e) throw std::runtime_error("nothing matches " + f.description());
  return e;
}

Element* WidgetTester::firstChild(Element* e) {
  Element* c = nullptr;
  e->visitChildren([&](Element& x) {
    if (!c) c = &x;
  });
  return c;
}

std::string WidgetTester::textOf(const Finder& f) const {
  Element* e = require(f);
  // A text field answers with its own text alone, so labels and hints around it stay out. Anything
  // else gives its non-empty texts in tree order with a space between: a row of "Berlin" and "3"
  // reads "Berlin 3".
  if (auto* in = inputIn(*e)) return dynamic_cast<RenderBox*>(in)->debugText();
  std::string out;
  for (auto* r : renders(*e)) {
    std::string t = r->debugText();
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

std::optional<Color> WidgetTester::colorOf(const Finder& f) const {
  for (auto* r : renders(*require(f)))
    if (auto c = r->debugColor()) return c;
  return std::nullopt;
}

// Multiplies from the match's own render object up to the root: 0.5 inside 0.3 gives 0.15. Opacity
// applied further down in the subtree is not counted.
double WidgetTester::opacityOf(const Finder& f) const {
  Element* e = require(f);
  double k = 1;
  for (RenderBox* r = e->renderObject(); r; r = r->parent) k *= r->debugOpacity();
  return k;
}

Size WidgetTester::sizeOf(const Finder& f) const {
  auto* r = require(f)->renderObject();
  return r ? r->size : Size{};
}

Rect WidgetTester::rectOf(const Finder& f) const { return require(f)->globalRect(); }

// The first render object that reports an enabled state decides; a subtree where none does counts
// as enabled.
bool WidgetTester::isEnabled(const Finder& f) const {
  for (auto* r : renders(*require(f)))
    if (auto en = r->debugEnabled()) return *en;
  return true;
}

bool WidgetTester::hasFocus(const Finder& f) const {
  auto* in = inputIn(*require(f));
  return in && in->inputFocus().hasFocus();
}

void WidgetTester::pressDown(const Finder& f) {
  Rect r = rectOf(f);
  // An empty rectangle has no point to hit, so this throws instead of pressing at a meaningless
  // centre.
  if (r.width <= 0 || r.height <= 0) throw std::runtime_error("not laid out: " + f.description());
  pressAt_ = r.center();
  view_->pointerDown(pressAt_);
  flush();
}

// Releases where the last press or move left the pointer, even if the widget has moved since.
void WidgetTester::pressUp() {
  view_->pointerUp(pressAt_);
  flush();
}

void WidgetTester::pressCancel() {
  view_->pointerCancel();
  flush();
}

void WidgetTester::tap(const Finder& f) {
  pressDown(f);
  pressUp();
}

// A match without a text field answers false, where textRectOf and enterText throw.
bool WidgetTester::caretShown(const Finder& f) const {
  auto* in = inputIn(*require(f));
  return in && in->caretShown();
}

Rect WidgetTester::textRectOf(const Finder& f) const {
  // The cast gives null for a null input, so one check covers a missing field.
  auto* in = dynamic_cast<RenderBox*>(inputIn(*require(f)));
  if (!in) throw std::runtime_error("no text field at " + f.description());
  return in->globalRect();
}

void WidgetTester::tapAt(Offset at, PointerKind kind) {
  pressAt_ = at;
  view_->pointerDown(at, kind);
  flush();
  view_->pointerUp(at);
  flush();
}

void WidgetTester::dragAt(Offset from, Offset delta, int steps) {
  pressAt_ = from;
  view_->pointerDown(from);
  flush();
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    // One frame interval passes before each move, so the view sees the pointer travel over time
    // and not jump.
    clock_->advance(RootView::kFrameInterval);
    // Worked out from the start each time, so rounding does not build up and the last step lands
    // on from + delta. A delta of 100 in 10 steps visits 10, 20 and so on to 100.
    pressAt_ = from + delta * (static_cast<double>(i) / steps);
    view_->pointerMove(pressAt_);
    flush();
  }
  pressUp();
}

void WidgetTester::rightClickAt(Offset at) {
  view_->secondaryTap(at);
  flush();
}

void WidgetTester::middleClickAt(Offset at) {
  view_->middleTap(at);
  flush();
}

void WidgetTester::backButton() {
  view_->backButton();
  flush();
}

void WidgetTester::hover(const Finder& f) { hoverAt(rectOf(f).center()); }

void WidgetTester::hoverAt(Offset at) {
  view_->pointerHover(at);
  flush();
}

void WidgetTester::hoverExit() {
  view_->pointerExit();
  flush();
}

void WidgetTester::longPress(const Finder& f) {
  pressDown(f);
  // Holds the press for 600 ms of fake time, so timers due by then fire before the release.
  pump(Duration(600));
  pressUp();
}

void WidgetTester::drag(const Finder& f, Offset delta, int steps) {
  pressDown(f);
  Offset start = pressAt_;
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    clock_->advance(RootView::kFrameInterval);
    pressAt_ = start + delta * (static_cast<double>(i) / steps);
    view_->pointerMove(pressAt_);
    flush();
  }
  pressUp();
}

void WidgetTester::fling(const Finder& f, Offset delta, double speed) {
  pressDown(f);
  Offset start = pressAt_;
  constexpr int steps = 5;
  for (int i = 1; i <= steps; ++i) {
    clock_->advance(RootView::kFrameInterval);
    pressAt_ = start + delta * (static_cast<double>(i) / steps);
    view_->pointerMove(pressAt_);
    flush();
  }
  double len = delta.distance();
  // Scales delta to length speed: {30, 40} has length 50, so a speed of 1000 gives {600, 800}. A
  // zero delta has no direction and releases with zero velocity, which avoids a division by zero.
  Offset v = len > 0 ? delta * (speed / len) : Offset{};
  view_->pointerUp(pressAt_, v);
  flush();
}

void WidgetTester::enterText(const Finder& f, const std::string& text) {
  auto* in = inputIn(*require(f));
  if (!in) throw std::runtime_error("no text field at " + f.description());
  // Hands the text straight to the field, without key events; typeText takes the path through
  // dispatchKey.
  in->enterText(text);
  flush();
}

void WidgetTester::sendKey(const std::string& key, const std::string& text, bool shift, bool ctrl) {
  sendKeyEvent(KeyEvent{.key = key, .text = text, .shift = shift, .ctrl = ctrl});
}

void WidgetTester::sendKeyEvent(KeyEvent e) {
  e.synthesized = true;
  view_->dispatchKey(e);
  flush();
}

void WidgetTester::typeText(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t n = 1;
    // The lead byte of a UTF-8 sequence tells its length: 0xc3 starts two bytes, 0xe2 three. A key
    // is therefore one code point, and a letter with a separate combining mark is sent as two.
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xf0)
      n = 4;
    else if (lead >= 0xe0)
      n = 3;
    else if (lead >= 0xc0)
      n = 2;
    std::string ch = text.substr(i, n);
    // A line break goes out as the Enter key with no text, as a keyboard would send it.
    sendKey(ch == "\n" ? "Enter" : ch, ch == "\n" ? "" : ch);
    i += n;
  }
}

void WidgetTester::enterComposing(const std::string& text) { sendKey("Preedit", text); }

void WidgetTester::commitComposing(std::optional<std::string> text) {
  if (text)
    sendKey(*text, *text);
  else
    sendKey("CommitComposing");
}

bool WidgetTester::pickDate(const CivilDate& day) {
  Key target("day-" + day.iso());
  // The shown month is the one whose first day has a button (looked for within a year).
  auto shownMonth = [&]() -> std::optional<CivilDate> {
    for (int y = day.year - 1; y <= day.year + 1; ++y)
      for (int m = 1; m <= 12; ++m)
        if (CivilDate first{y, m, 1}; exists(Key("day-" + first.iso()))) return first;
    return std::nullopt;
  };
  // shownMonth searches from January of the year before to December of the year after, so the
  // target is at most 23 turns away and 24 are enough. A picker showing a month outside that span
  // answers false.
  for (int turns = 0; turns < 24 && !exists(target); ++turns) {
    auto shown = shownMonth();
    if (!shown) return false;
    Key arrow(*shown < day ? "date-picker-next" : "date-picker-previous");
    if (!exists(arrow) || !isEnabled(arrow)) return false;
    tap(arrow);
    // The new month's buttons exist only after a frame, and the loop's next test looks for them.
    pump();
  }
  if (!exists(target) || !isEnabled(target)) return false;
  tap(target);
  pumpAndSettle();
  return true;
}

bool WidgetTester::pickTime(const TimeOfDay& time) {
  Key hour("hour-" + std::to_string(time.hour)), minute("minute-" + std::to_string(time.minute));
  // Both buttons must be there before the first tap, so a minute the picker does not offer returns
  // false with nothing changed.
  if (!exists(hour) || !exists(minute)) return false;
  tap(hour);
  pump();
  tap(minute);
  pump();
  tap(Key("time-picker-ok"));
  pumpAndSettle();
  return true;
}

void WidgetTester::dismissPicker() {
  sendKey("Escape");
  pumpAndSettle();
}

void WidgetTester::setMedia(const MediaData& m) {
  view_->setMedia(m);
  pump();
}

void WidgetTester::setSize(Size s) {
  // Starts from the current media so that the other fields keep their values; the setters below do
  // the same.
  auto m = view_->media();
  m.size = s;
  setMedia(m);
}

void WidgetTester::setTextScale(double k) {
  auto m = view_->media();
  m.textScale = k;
  setMedia(m);
}

void WidgetTester::setReducedMotion(bool on) {
  auto m = view_->media();
  m.reducedMotion = on;
  setMedia(m);
}

void WidgetTester::setTvMode(bool on) {
  auto m = view_->media();
  m.tvMode = on;
  setMedia(m);
}

void WidgetTester::setInsets(EdgeInsets padding, EdgeInsets viewInsets) {
  auto m = view_->media();
  m.padding = padding;
  m.viewInsets = viewInsets;
  setMedia(m);
}

void WidgetTester::setLocale(const std::string& locale, TextDirection dir) {
  view_->setLocale({locale, dir});
  pump();
}

RecordingCanvas WidgetTester::paint() const {
  RecordingCanvas c;
  view_->paint(c);
  return c;
}

namespace {

// Places the blurs in root px.
class BackdropTracker : public TrackingCanvas {
 public:
  std::vector<BackdropBlurRecord> found;
  void backdropBlur(Rect r, const std::optional<Path>& clip, double sigma,
                    std::unique_ptr<BackdropBlurCache>*) override {
    // Converted during the call, because toRoot depends on the transforms in force at this point
    // of the paint.
    found.push_back({sigma, toRoot(r), clip.has_value()});
  }
};

}  // namespace

std::vector<BackdropBlurRecord> WidgetTester::backdropBlurs() const {
  BackdropTracker tracker;
  view_->paint(tracker);
  // A member is not moved out implicitly on return, so the move saves copying the list.
  return std::move(tracker.found);
}

}  // namespace quelvo
