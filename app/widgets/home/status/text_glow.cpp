/*
 * Turns a line of text into vector outlines with Pango and Cairo, then paints them blurred behind
 * the ordinary text. GlowingText lays out the same text and style twice, once for the glow and
 * once for the visible child, so both have to stay equal for the two to line up.
 */
#include "widgets/home/status/text_glow.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include "widgets/custom_paint.h"
#include "widgets/paragraph.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

class GlowPainter : public CustomPainter {
 public:
  GlowPainter(std::string text, TextStyle style, Color color, double sigma)
      : text(std::move(text)), style(std::move(style)), color(color), sigma(sigma) {}
  std::string text;
  TextStyle style;
  Color color;
  double sigma;
  void paint(Canvas& canvas, Size) override {
    const Path outline = glyphOutlines(text, style);
    if (!outline.empty()) canvas.drawBlurredPath(outline, color, sigma);
  }
  // Compares every input of paint(), so a field added to the painter has to be added here too.
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const GlowPainter*>(&old);
    return !o || o->text != text || !(o->style == style) || !(o->color == color) ||
           o->sigma != sigma;
  }
};

}  // namespace

Path glyphOutlines(const std::string& text, const TextStyle& style) {
  Path out;
  if (text.empty()) return out;
  const Paragraph p({{text, {}}}, style, {});
  // The one-pixel surface only provides a Cairo context to build the path in; nothing is drawn on
  // it.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  pango_cairo_layout_path(cr, p.layout());
  cairo_path_t* path = cairo_copy_path(cr);
  // Each element is a header followed by its points, and its length counts the header. A curve
  // therefore spans four entries, with its points at d[1] to d[3].
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        out.moveTo(d[1].point.x, d[1].point.y);
        break;
      case CAIRO_PATH_LINE_TO:
        out.lineTo(d[1].point.x, d[1].point.y);
        break;
      case CAIRO_PATH_CURVE_TO:
        out.cubicTo(d[1].point.x, d[1].point.y, d[2].point.x, d[2].point.y, d[3].point.x,
                    d[3].point.y);
        break;
      case CAIRO_PATH_CLOSE_PATH:
        out.close();
        break;
    }
  }
  cairo_path_destroy(path);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

Widget GlowingText(std::string text, TextStyle style, Color color, double blur, Key key) {
  // The painter has to take its copy of the text before the child below moves it away.
  auto painter = std::make_shared<GlowPainter>(text, style, color, blur / 2);
  return CustomPaint({.key = std::move(key),
                      .painter = std::move(painter),
                      .child = Text(std::move(text), {.style = style, .maxLines = 1})});
}

}  // namespace quelvo
