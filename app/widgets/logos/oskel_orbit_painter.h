#pragma once
// Draws one frame of the assistant's avatar: halo ring, dark disc, three arms, highlights, glow
// and a transparent core, in a 512-unit design space centred on the box.
#include <memory>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "widgets/canvas.h"
#include "widgets/custom_paint.h"
#include "widgets/logos/oskel_avatar.h"

namespace quelvo {

class OskelOrbitPainter : public CustomPainter {
 public:
  OskelOrbitPainter(std::shared_ptr<const OskelOrbitClock> clock,
                    std::shared_ptr<const ValueNotifier<Duration>> elapsed)
      : clock_(std::move(clock)), elapsed_(std::move(elapsed)) {}
  void paint(Canvas& canvas, Size size) override;
  bool shouldRepaint(const CustomPainter&) const override { return true; }

  // Draws frame f into a box of size.
  static void paintFrame(Canvas& canvas, Size size, const OskelOrbitFrame& f);
  // The pieces of the arm drawn for length L, gap G and offset D, as percent ranges.
  static std::vector<std::pair<double, double>> _dashes(double length, double gap, double offset);
  // The one arm path, measured once.
  static const Path& armPath();

 private:
  std::shared_ptr<const OskelOrbitClock> clock_;
  std::shared_ptr<const ValueNotifier<Duration>> elapsed_;
};

}  // namespace quelvo
