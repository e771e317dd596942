#pragma once
// The ring fit's adapter: the keys the home build puts on the measured elements, and the loop
// that reads their rectangles after a frame, runs one fit step and hands the changed fields to the
// home view. One fit per frame; it stops once a step changes nothing.
#include <functional>
#include <optional>

#include "foundation/lifetime.h"
#include "pages/home/view/ring_fit.h"
#include "widgets/key.h"

namespace quelvo {

class StateBase;

struct RingFitKeys {
  GlobalKey _ringSlotKey{"ring slot"};
  GlobalKey _belowRingNaturalKey{"below ring natural"};
  GlobalKey _belowRingKey{"below ring"};
  GlobalKey _belowRingCardsKey{"below ring cards"};
  GlobalKey _sheetKey{"VPN sheet"};
  GlobalKey _protocolPillKey{"protocol pill"};
  GlobalKey _statusRowKey{"vpn status row"};
  GlobalKey _connectLabelKey{"connect label"};
  GlobalKey _inviteStripKey{"invite strip"};
  GlobalKey _updateCardKey{"update card"};
  GlobalKey _inviteBannerKey{"invite banner"};
  GlobalKey _pairEntryCardKey{"pair entry card"};
};

class RingFitLoop {
 public:
  // inputs: read at each fit; apply: runs the change inside the view's setState; onCardHandle:
  // the sheet's re-seat after card-handle mode was entered (after that frame).
  RingFitLoop(StateBase& owner, std::function<RingFitInputs()> inputs,
              std::function<void(const std::function<void()>&)> apply,
              std::function<void()> onCardHandle);

  void _scheduleRingFit();
  const RingFitState& state() const { return state_; }
  const RingFitKeys& keys() const { return keys_; }
  int fits() const { return fits_; }
  // Fits run by every loop of the process (the fit is invisible otherwise; tests watch it settle).
  static int fitsRun();
  bool scheduled() const { return _ringFitScheduled; }

 private:
  void _fitRingAboveSheet();
  RingFitMeasurements measure() const;

  StateBase& owner_;
  std::function<RingFitInputs()> inputs_;
  std::function<void(const std::function<void()>&)> apply_;
  std::function<void()> onCardHandle_;
  RingFitKeys keys_;
  RingFitState state_;
  bool _ringFitScheduled = false;
  int fits_ = 0;
  LifetimeGuard guard_;
};

}  // namespace quelvo
