/*
 * Turns a request to refit the ring into a chain of post-frame passes. Scheduling sets a flag and
 * queues a callback; the callback clears the flag, measures the keyed elements, gives the result
 * and the kept state to fitStep and stores what comes back. A step that asks for another pass goes
 * through scheduling again, so it measures a later frame.
 */
#include "pages/home/view/ring_fit_loop.h"

#include "widgets/element.h"
#include "widgets/root_view.h"

namespace quelvo {

namespace {
int gFitsRun = 0;

// An element without area counts as absent, and the negated test also turns away NaN sizes. A 300
// by 0 rectangle gives nullopt; one at top 40 with height 120 gives {40, 120}.
std::optional<VBox> boxOf(const GlobalKey& key) {
  const Rect r = key.currentRect();
  if (!(r.width > 0 && r.height > 0)) return std::nullopt;
  return VBox{r.top(), r.height};
}
}  // namespace

RingFitLoop::RingFitLoop(StateBase& owner, std::function<RingFitInputs()> inputs,
                         std::function<void(const std::function<void()>&)> apply,
                         std::function<void()> onCardHandle)
    : owner_(owner),
      inputs_(std::move(inputs)),
      apply_(std::move(apply)),
      onCardHandle_(std::move(onCardHandle)) {}

void RingFitLoop::_scheduleRingFit() {
  if (_ringFitScheduled || !owner_.mounted()) return;
  _ringFitScheduled = true;
  owner_.addPostFrameCallback([this, alive = guard_.token()] {
    if (!alive) return;
    // Cleared before the fit, or the _scheduleRingFit call at the end of the fit would return at
    // once and the chain would stop.
    _ringFitScheduled = false;
    _fitRingAboveSheet();
  });
  owner_.context().root().scheduleFrame();
}

RingFitMeasurements RingFitLoop::measure() const {
  const RingFitInputs in = inputs_ ? inputs_() : RingFitInputs{};
  RingFitMeasurements m{in};
  m.mounted = owner_.mounted();
  m.ringSlot = boxOf(keys_._ringSlotKey);
  m.naturalBlock = boxOf(keys_._belowRingNaturalKey);
  m.sheetBox = boxOf(keys_._sheetKey);
  m.protocolRow = boxOf(keys_._protocolPillKey);
  m.statusRow = boxOf(keys_._statusRowKey);
  m.cardSlot = boxOf(keys_._belowRingCardsKey);
  m.underRingCards = {boxOf(keys_._updateCardKey), boxOf(keys_._inviteBannerKey),
                      boxOf(keys_._pairEntryCardKey)};
  m.inviteStrip = boxOf(keys_._inviteStripKey);
  m.updateBanner = boxOf(keys_._updateCardKey);
  m.inviteBanner = boxOf(keys_._inviteBannerKey);
  m.connectLabel = boxOf(keys_._connectLabelKey);
  return m;
}

int RingFitLoop::fitsRun() { return gFitsRun; }

void RingFitLoop::_fitRingAboveSheet() {
  if (!owner_.mounted()) return;
  ++fits_;
  ++gFitsRun;
  FitStepResult r = fitStep(measure(), state_);
  if (r.rebuild) {
    // The lambda refers to the local r, so apply_ has to run it before returning.
    apply_([&] { state_ = r.state; });
  } else {
    state_ = r.state;
  }
  if (r.cardHandleEntered && onCardHandle_) {
    owner_.addPostFrameCallback([this, alive = guard_.token()] {
      if (alive && owner_.mounted()) onCardHandle_();
    });
  }
  if (r.again) _scheduleRingFit();
}

}  // namespace quelvo
