/*
 * Builds vector paths as lists of commands, and records canvas calls as data that can be counted,
 * searched for text or replayed onto another canvas. The path builders feed one command list,
 * which flatten turns into polylines and bounds then measures. A RecordingCanvas appends one entry
 * per call, and picture() freezes those entries into a Picture that other canvases can draw or
 * nest. Replaying, counting and text collection share helpers that walk the entries in recorded
 * order. The text-on-path function at the end needs only the Canvas interface, so it works on a
 * recording as well as on a real target.
 */
#include "widgets/canvas.h"

#include <cmath>
#include <functional>

#include "widgets/paragraph.h"

namespace quelvo {

// Compares all six slots whatever the op uses; the builders' braces leave unused slots at zero, so
// they never make equal commands differ.
bool Path::Command::operator==(const Command& o) const {
  if (op != o.op) return false;
  for (int i = 0; i < 6; ++i)
    if (v[i] != o.v[i]) return false;
  return true;
}

Path& Path::push(Command c) {
  commands_.push_back(c);
  // The metrics were measured from the old commands, so each append drops them. Builders must add
  // commands through push for this to hold.
  metrics_.reset();
  return *this;
}

Path& Path::moveTo(double x, double y) {
  push({Command::Op::move, {x, y}});
  // start_ is kept so that close can bring the pen back here.
  current_ = start_ = {x, y};
  return *this;
}

Path& Path::lineTo(double x, double y) {
  // A line with nothing before it has no starting point, so it only places the pen.
  if (commands_.empty()) return moveTo(x, y);
  push({Command::Op::line, {x, y}});
  current_ = {x, y};
  return *this;
}

Path& Path::cubicTo(double x1, double y1, double x2, double y2, double x, double y) {
  // On an empty path the curve starts at its own first control point.
  if (commands_.empty()) moveTo(x1, y1);
  push({Command::Op::cubic, {x1, y1, x2, y2, x, y}});
  current_ = {x, y};
  return *this;
}

Path& Path::quadTo(double x1, double y1, double x, double y) {
  Offset c0 = current_;
  // Raises the quadratic to the equivalent cubic by moving each control point two thirds of the
  // way from an end to the given one. From (0,0) with control (3,3) and end (6,0), the cubic's
  // controls are (2,2) and (4,2).
  return cubicTo(c0.x + 2.0 / 3 * (x1 - c0.x), c0.y + 2.0 / 3 * (y1 - c0.y), x + 2.0 / 3 * (x1 - x),
                 y + 2.0 / 3 * (y1 - y), x, y);
}

// Angles are in radians. The pen moves to the arc's end so a following quadTo starts there, but
// start_ stays put: close still returns to the last move, as addRoundedRect needs.
Path& Path::arc(double cx, double cy, double radius, double start, double end) {
  push({Command::Op::arc, {cx, cy, radius, start, end}});
  current_ = {cx + radius * std::cos(end), cy + radius * std::sin(end)};
  return *this;
}

Path& Path::close() {
  push({Command::Op::close, {}});
  current_ = start_;
  return *this;
}

Path& Path::addRect(Rect r) {
  return moveTo(r.x, r.y)
      .lineTo(r.right(), r.y)
      .lineTo(r.right(), r.bottom())
      .lineTo(r.x, r.bottom())
      .close();
}

Path& Path::addRoundedRect(Rect r, const BorderRadius& br) {
  if (br.isZero()) return addRect(r);
  // Caps each radius at half the shorter side so neighbouring corners can't overlap: in a 100 by
  // 20 rectangle a radius of 30 becomes 10, and the straight parts of the short sides shrink to
  // nothing.
  double limit = std::min(r.width, r.height) / 2;
  auto c = [&](Radius rad) { return std::min(rad.x, limit); };
  double tl = c(br.topLeft), tr = c(br.topRight), brr = c(br.bottomRight), bl = c(br.bottomLeft);
  constexpr double pi = M_PI;
  moveTo(r.x + tl, r.y);
  lineTo(r.right() - tr, r.y);
  // With y pointing down, rising angles run clockwise, from the top of the corner circle (-pi/2)
  // to its right side (0). A square corner skips its arc because the lines on both sides already
  // meet there.
  if (tr > 0) arc(r.right() - tr, r.y + tr, tr, -pi / 2, 0);
  lineTo(r.right(), r.bottom() - brr);
  if (brr > 0) arc(r.right() - brr, r.bottom() - brr, brr, 0, pi / 2);
  lineTo(r.x + bl, r.bottom());
  if (bl > 0) arc(r.x + bl, r.bottom() - bl, bl, pi / 2, pi);
  lineTo(r.x, r.y + tl);
  if (tl > 0) arc(r.x + tl, r.y + tl, tl, pi, 3 * pi / 2);
  return close();
}

Path& Path::addOval(Rect r) {
  // Four cubic quarters.
  constexpr double k = 0.5522847498;
  double cx = r.x + r.width / 2, cy = r.y + r.height / 2, rx = r.width / 2, ry = r.height / 2;
  // Starts at the rightmost point and goes through the bottom, left and top, the same clockwise
  // direction as addRect.
  moveTo(cx + rx, cy);
  cubicTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  cubicTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  cubicTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  cubicTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  return close();
}

// Returns one polyline per move. The tolerance sets the length of the steps along curves, roughly
// four times its value; it is not a bound on the distance from the true curve.
std::vector<std::vector<Offset>> Path::flatten(double tolerance) const {
  std::vector<std::vector<Offset>> out;
  Offset cur, start;
  // Covers a line or curve that arrives before any polyline exists, for example when close was the
  // first command.
  auto ensure = [&] {
    if (out.empty()) out.push_back({cur});
  };
  for (const auto& c : commands_) {
    switch (c.op) {
      case Command::Op::move:
        cur = start = {c.v[0], c.v[1]};
        out.push_back({cur});
        break;
      case Command::Op::line:
        ensure();
        cur = {c.v[0], c.v[1]};
        out.back().push_back(cur);
        break;
      case Command::Op::cubic: {
        ensure();
        Offset p0 = cur, p1{c.v[0], c.v[1]}, p2{c.v[2], c.v[3]}, p3{c.v[4], c.v[5]};
        double est = (p1 - p0).distance() + (p2 - p1).distance() + (p3 - p2).distance();
        // The control polygon is never shorter than the curve, so its length is a cheap upper
        // estimate. At tolerance 1, a length of 100 gives 25 segments. The 0.1 floor avoids
        // dividing by zero, and the clamp keeps tiny curves round and huge ones affordable.
        int n = std::clamp(static_cast<int>(est / std::max(0.1, tolerance * 4)), 4, 200);
        // Begins at 1 because the point for t = 0 already ends the polyline.
        for (int i = 1; i <= n; ++i) {
          double t = static_cast<double>(i) / n, u = 1 - t;
          out.back().push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) +
                               p3 * (t * t * t));
        }
        cur = p3;
        break;
      }
      case Command::Op::arc: {
        double cx = c.v[0], cy = c.v[1], r = c.v[2], a0 = c.v[3], a1 = c.v[4];
        Offset first{cx + r * std::cos(a0), cy + r * std::sin(a0)};
        // An arc joins the current polyline with a straight segment to its first point; it opens a
        // new one only when there is none.
        if (out.empty())
          out.push_back({first});
        else
          out.back().push_back(first);
        // Steps follow the arc's length: a quarter circle of radius 40 is about 62.8 long, which
        // gives 15 segments at tolerance 1. The absolute value lets arcs run backwards too.
        int n = std::clamp(static_cast<int>(std::abs(a1 - a0) * r / std::max(0.1, tolerance * 4)),
                           4, 360);
        for (int i = 1; i <= n; ++i) {
          double a = a0 + (a1 - a0) * i / n;
          out.back().push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        cur = out.back().back();
        break;
      }
      case Command::Op::close:
        // Repeats the start point so the outline ends where it began. A line after close, without
        // a move, continues this same polyline.
        if (!out.empty()) out.back().push_back(start);
        cur = start;
        break;
    }
  }
  return out;
}

// Measures the flattened points, so control points lying off the curve don't widen the box. An
// empty path gives a zero rectangle at the origin.
Rect Path::bounds() const {
  auto polys = flatten(1.0);
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (auto& poly : polys)
    for (auto p : poly) {
      // The first point seeds all four edges; otherwise a shape lying wholly at 50 and beyond
      // would be stretched back to the origin.
      if (!any) x0 = x1 = p.x, y0 = y1 = p.y, any = true;
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x),
      y1 = std::max(y1, p.y);
    }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Mixes in the same op and six values that the command comparison reads, in order, so equal paths
// hash alike. Different paths may still collide, so a match needs a real comparison.
size_t Path::hash() const {
  size_t h = commands_.size();
  for (const auto& c : commands_) {
    h = h * 31 + static_cast<size_t>(c.op);
    for (double v : c.v) h = h * 1000003 ^ std::hash<double>{}(v);
  }
  return h;
}

// Recording.

void RecordingCanvas::save() { calls_.push_back({Call::Op::save}); }
void RecordingCanvas::restore() { calls_.push_back({Call::Op::restore}); }
void RecordingCanvas::translate(double dx, double dy) {
  calls_.push_back({Call::Op::translate, dx, dy});
}
void RecordingCanvas::scale(double sx, double sy) { calls_.push_back({Call::Op::scale, sx, sy}); }
void RecordingCanvas::rotate(double r) { calls_.push_back({Call::Op::rotate, r}); }
void RecordingCanvas::clipRect(Rect r) {
  Call c{Call::Op::clipRect};
  c.rect = r;
  calls_.push_back(std::move(c));
}
void RecordingCanvas::clipPath(const Path& p) {
  Call c{Call::Op::clipPath};
  c.path = p;
  calls_.push_back(std::move(c));
}
void RecordingCanvas::drawPath(const Path& p, const Paint& paint) {
  Call c{Call::Op::drawPath};
  c.path = p;
  c.paint = paint;
  calls_.push_back(std::move(c));
}
void RecordingCanvas::drawParagraph(const Paragraph& p, Offset at) {
  Call c{Call::Op::drawParagraph, at.x, at.y};
  c.text = p.text();
  // The paragraph is copied so the recording can outlive the caller's object; the text is stored
  // beside it for texts().
  c.paragraph = std::make_shared<Paragraph>(p);
  calls_.push_back(std::move(c));
}
void RecordingCanvas::drawImage(const std::shared_ptr<const ImageData>& image, Rect dst,
                                std::optional<Color> tint) {
  Call c{Call::Op::drawImage};
  c.rect = dst;
  c.image = image;
  c.tint = tint;
  calls_.push_back(std::move(c));
}
void RecordingCanvas::drawBlurredPath(const Path& p, Color color, double sigma) {
  Call c{Call::Op::drawBlurredPath, sigma};
  c.path = p;
  c.paint.color = color;
  calls_.push_back(std::move(c));
}
void RecordingCanvas::pushOpacity(double alpha) {
  calls_.push_back({Call::Op::pushOpacity, alpha});
}
void RecordingCanvas::popOpacity() { calls_.push_back({Call::Op::popOpacity}); }
void RecordingCanvas::backdropBlur(Rect rect, const std::optional<Path>& clip, double sigma,
                                   std::unique_ptr<BackdropBlurCache>*) {
  // The third value marks whether a clip was given, since a call without one would otherwise look
  // the same as one with an empty path. The caller's cache is not recorded, so replay passes none.
  Call c{Call::Op::backdropBlur, sigma, clip ? 1.0 : 0.0};
  c.rect = rect;
  if (clip) c.path = *clip;
  calls_.push_back(std::move(c));
}

void RecordingCanvas::saveLayer(Rect bounds, double opacity, BlendMode mode) {
  Call c{Call::Op::saveLayer, opacity};
  c.rect = bounds;
  c.mode = mode;
  calls_.push_back(std::move(c));
}
void RecordingCanvas::drawPicture(const Picture& picture) {
  Call c{Call::Op::drawPicture};
  // Copying a Picture shares its immutable call list, so nesting a large one costs little.
  c.picture = std::make_shared<const Picture>(picture);
  calls_.push_back(std::move(c));
}
void RecordingCanvas::drawRasterPicture(const Picture& picture, Rect bounds, double opacity) {
  // Uses the same op as drawPicture, with the second number set to 1 to tell them apart on replay;
  // count() therefore counts both kinds together.
  Call c{Call::Op::drawPicture, opacity, 1};
  c.rect = bounds;
  c.picture = std::make_shared<const Picture>(picture);
  calls_.push_back(std::move(c));
}

// Copies the calls so far, so recording can go on without changing pictures already taken. Each
// call hands out a new id, even when the content is identical.
Picture RecordingCanvas::picture() const {
  static uint64_t recorded = 0;
  Picture p;
  p.calls_ = std::make_shared<const std::vector<Call>>(calls_);
  p.id_ = ++recorded;
  return p;
}

namespace {
// Nested pictures are passed whole to the target, which decides how to draw them; a recording
// target thus keeps the nesting.
void replayCalls(const std::vector<RecordingCall>& calls, Canvas& t) {
  using Call = RecordingCall;
  for (const auto& c : calls) {
    switch (c.op) {
      case Call::Op::save:
        t.save();
        break;
      case Call::Op::restore:
        t.restore();
        break;
      case Call::Op::translate:
        t.translate(c.a, c.b);
        break;
      case Call::Op::scale:
        t.scale(c.a, c.b);
        break;
      case Call::Op::rotate:
        t.rotate(c.a);
        break;
      case Call::Op::clipRect:
        t.clipRect(c.rect);
        break;
      case Call::Op::clipPath:
        t.clipPath(c.path);
        break;
      case Call::Op::drawPath:
        t.drawPath(c.path, c.paint);
        break;
      case Call::Op::drawParagraph:
        t.drawParagraph(*c.paragraph, {c.a, c.b});
        break;
      case Call::Op::drawImage:
        t.drawImage(c.image, c.rect, c.tint);
        break;
      case Call::Op::drawBlurredPath:
        t.drawBlurredPath(c.path, c.paint.color, c.a);
        break;
      case Call::Op::pushOpacity:
        t.pushOpacity(c.a);
        break;
      case Call::Op::popOpacity:
        t.popOpacity();
        break;
      case Call::Op::backdropBlur:
        t.backdropBlur(c.rect, c.b != 0 ? std::optional<Path>(c.path) : std::nullopt, c.a);
        break;
      case Call::Op::saveLayer:
        t.saveLayer(c.rect, c.a, c.mode);
        break;
      case Call::Op::drawPicture:
        if (c.b != 0)
          t.drawRasterPicture(*c.picture, c.rect, c.a);
        else
          t.drawPicture(*c.picture);
        break;
    }
  }
}

// Counts the nested picture entry itself and also what is inside it: a picture holding two paths,
// drawn twice, adds two drawPicture and four drawPath.
size_t countCalls(const std::vector<RecordingCall>& calls, RecordingCall::Op op) {
  size_t n = 0;
  for (const auto& c : calls) {
    n += c.op == op;
    if (c.op == RecordingCall::Op::drawPicture) n += countCalls(c.picture->calls(), op);
  }
  return n;
}

// Descends into a nested picture where it was drawn, so the texts come out in painting order.
void collectTexts(const std::vector<RecordingCall>& calls, std::vector<std::string>& out) {
  for (const auto& c : calls) {
    if (c.op == RecordingCall::Op::drawParagraph) out.push_back(c.text);
    if (c.op == RecordingCall::Op::drawPicture) collectTexts(c.picture->calls(), out);
  }
}

// Gives default pictures a shared empty list, which lets replay and empty dereference the pointer
// without checking it.
const std::shared_ptr<const std::vector<RecordingCall>>& noCalls() {
  static const auto none = std::make_shared<const std::vector<RecordingCall>>();
  return none;
}
}  // namespace

void RecordingCanvas::replay(Canvas& t) const { replayCalls(calls_, t); }

size_t RecordingCanvas::count(Call::Op op) const { return countCalls(calls_, op); }

std::vector<std::string> RecordingCanvas::texts() const {
  std::vector<std::string> out;
  collectTexts(calls_, out);
  return out;
}

Picture::Picture() : calls_(noCalls()) {}
void Picture::replay(Canvas& target) const { replayCalls(*calls_, target); }
bool Picture::empty() const { return calls_->empty(); }

// Each character is laid out as its own paragraph and centred on the path at the middle of its
// advance. With widths 10 and 6 and no start offset, the centres fall at 5 and 13 along the path.
void drawTextOnPath(Canvas& canvas, const std::string& text, const TextStyle& style,
                    const Path& path, double startOffset) {
  double along = startOffset;
  size_t i = 0;
  while (i < text.size()) {
    // One UTF-8 character at a time.
    size_t n = 1;
    // The lead byte tells the length: 0xe2 means three bytes. Anything below 0xc0 counts as one,
    // so the loop always moves forward, and substr stops at the end of a cut-off string.
    unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xf0)
      n = 4;
    else if (lead >= 0xe0)
      n = 3;
    else if (lead >= 0xc0)
      n = 2;
    std::string glyph = text.substr(i, n);
    i += n;
    Paragraph p({{glyph, {}}}, style, {});
    double w = p.size().width;
    auto [pt, angle] = path.pointAt(along + w / 2);
    canvas.save();
    // Moving first makes the rotation turn about the point on the path; the negative half sizes
    // then centre the glyph there. Without the save and restore, each glyph's transform would add
    // to the next.
    canvas.translate(pt.x, pt.y);
    canvas.rotate(angle);
    canvas.drawParagraph(p, {-w / 2, -p.size().height / 2});
    canvas.restore();
    along += w;
  }
}

}  // namespace quelvo
