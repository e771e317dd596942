#include <cmath>

#include "utils/app_asset.h"
#include "widgets/animation.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/lifecycle.h"
#include "widgets/logos/oskel_avatar.h"
#include "widgets/logos/oskel_orbit_painter.h"
#include "widgets/repaint_boundary.h"
#include "widgets/text.h"
#include "widgets/widget.h"

namespace quelvo {

namespace {
constexpr const char* kOskelAvatarKey = "oskel_avatar";
constexpr const char* kOskelAvatarStill = "assets/images/logos/oskel_avatar.png";
}  // namespace

bool OskelAvatar::animationsEnabled() {
  // Fixed once per process. The desktop's own switch (gtk-enable-animations) already arrives as
  // reduced motion, so nothing else turns the avatar still here.
  static const bool enabled = true;
  return enabled;
}

std::unique_ptr<StateBase> OskelAvatar::createState() const {
  return std::make_unique<_OskelAvatarState>();
}

Widget oskelAvatar(OskelAvatarOptions options) {
  return withOptions<OskelAvatar>(std::move(options));
}

bool _OskelAvatarState::live() const {
  return widget().o.animate && OskelAvatar::animationsEnabled() && !reduced_;
}

void _OskelAvatarState::initState() {
  elapsed_ = std::make_shared<ValueNotifier<Duration>>(Duration(0));
  _clock = std::make_shared<OskelOrbitClock>(widget().o.state);
  _ticker = std::make_unique<Ticker>([this](Duration e) { _tick(e); });
  _ticker->setLooping(true);
  appResumed_ = appLifecycle().state() == LifecycleState::resumed;
  lifecycle_ = appLifecycle().addListener([this](LifecycleState s) {
    appResumed_ = s == LifecycleState::resumed;
    _updateMuted();
  });
}

void _OskelAvatarState::didChangeDependencies() {
  // The toolkit has no ticker-mode scope: only reduced motion comes from the surroundings.
  reduced_ = reducedMotion(context());
}

void _OskelAvatarState::didUpdateWidget(const OskelAvatar& old) {
  if (old.o.state != widget().o.state) _clock->switchTo(widget().o.state, elapsed());
}

void _OskelAvatarState::_sync() {
  if (live() && !tickerRunning()) {
    _clock->restart(widget().o.state);
    elapsed_->setValue(Duration(0));
    drawnAt_.reset();
    _ticker->start();
    _updateMuted();
  } else if (!live() && tickerRunning()) {
    _ticker->stop();
    drawnAt_.reset();
    _updateMuted();
  }
}

void _OskelAvatarState::_tick(Duration elapsed) {
  // A muted ticker keeps counting but draws nothing.
  if (muted_) return;
  // The cooldown is measured on the ticker's own time, at the next tick: a timer to end it would
  // wake the loop once more for every frame drawn.
  if (drawnAt_ && elapsed - *drawnAt_ < kOskelFrameCooldown) return;
  drawnAt_ = elapsed;
  elapsed_->setValue(elapsed);
}

void _OskelAvatarState::_updateMuted() {
  // No ticker-mode scope exists, which counts as tickers enabled.
  muted_ = !appResumed_;
}

Widget _OskelAvatarState::build(BuildContext& context) {
  reduced_ = reducedMotion(context);
  _sync();
  const double size = widget().o.size;
  if (!live()) {
    return SizedBox({.key = Key(kOskelAvatarKey),
                     .width = size,
                     .height = size,
                     .child = Image(ImageOptions{.asset = appAsset(kOskelAvatarStill),
                                                 .width = size,
                                                 .height = size,
                                                 .fit = BoxFit::contain})});
  }
  // The halo reaches past the disc (256 of 206 design units): the boundary's surface is as large
  // as the halo so that it is not cut at the box.
  const double bleed = std::ceil(size * (256.0 - 206.0) / 412.0);
  // A published time rebuilds the painter alone, inside the boundary: the frame repaints the
  // avatar's square rather than the whole page around it.
  Widget square =
      ListenableBuilder(*elapsed_, [clock = _clock, elapsed = elapsed_, size](BuildContext&) {
        return CustomPaint({.key = Key(kOskelAvatarKey),
                            .painter = std::make_shared<OskelOrbitPainter>(clock, elapsed),
                            .size = Size{size, size}});
      });
  return SizedBox(size, size,
                  Stack({Positioned({.left = -bleed,
                                     .top = -bleed,
                                     .width = size + 2 * bleed,
                                     .height = size + 2 * bleed,
                                     .child = RepaintBoundary(Center(std::move(square)))})},
                        {.clip = false}));
}

void _OskelAvatarState::dispose() {
  lifecycle_.reset();
  if (_ticker) _ticker->stop();
  _ticker.reset();
}

}  // namespace quelvo
