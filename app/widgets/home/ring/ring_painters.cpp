/*
 * Decides, by comparing a painter's inputs with those of the one it replaces, whether the halo,
 * arc or globe must be drawn again.
 */
#include "widgets/home/ring/ring_painters.h"

namespace quelvo {
namespace {

// Null when the old painter is of another type, which the callers take as a reason to repaint.
template <class P>
const P* same(const CustomPainter& old) {
  return dynamic_cast<const P*>(&old);
}

}  // namespace

bool HaloPainter::shouldRepaint(const CustomPainter& old) const {
  const auto* o = same<HaloPainter>(old);
  return !o || o->phase != phase || o->d != d || o->t != t;
}

bool ArcPainter::shouldRepaint(const CustomPainter& old) const {
  const auto* o = same<ArcPainter>(old);
  return !o || o->text != text || !(o->color == color) || o->t != t || o->radius != radius ||
         o->scale != scale;
}

bool GlobePainter::shouldRepaint(const CustomPainter& old) const {
  const auto* o = same<GlobePainter>(old);
  return !o || o->phase != phase || o->t != t || o->country != country;
}

}  // namespace quelvo
