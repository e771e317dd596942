#pragma once
// librsvg, opened with the first vector image rather than at start: the first screens show none,
// and the library is large. Null when it cannot be opened (vector images then count as broken).
#include <librsvg/rsvg.h>

namespace quelvo {

struct SvgLibrary {
  RsvgHandle* (*newFromFile)(const char* path, GError** error);
  RsvgHandle* (*newFromData)(const guint8* data, gsize length, GError** error);
  gboolean (*intrinsicSizeInPixels)(RsvgHandle* handle, gdouble* width, gdouble* height);
  gboolean (*geometryForElement)(RsvgHandle* handle, const char* id, RsvgRectangle* ink,
                                 RsvgRectangle* logical, GError** error);
  gboolean (*renderDocument)(RsvgHandle* handle, cairo_t* cr, const RsvgRectangle* viewport,
                             GError** error);
};

const SvgLibrary* svgLibrary();

}  // namespace quelvo
