#pragma once
// The painting model: a Canvas receives paths, shapes, text and images in logical pixels.
// CairoCanvas draws them, RecordingCanvas keeps them as a list (for tests and for painters'
// caches).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "widgets/geometry.h"

namespace quelvo {

class Paragraph;
struct ImageData;
struct SemanticsData;

struct GradientStop {
  double position = 0;
  Color color;
  double opacity = 1;  // multiplies the colour's alpha
  bool operator==(const GradientStop&) const = default;
};

struct Gradient {
  enum class Kind { linear, radial } kind = Kind::linear;
  // Linear: from begin to end, as alignments inside the painted box. Radial: centre and radius as a
  // fraction of the box's shorter side, or, when absolute, centreAt and radiusAt in painter px.
  Alignment begin = Alignment::centerLeft();
  Alignment end = Alignment::centerRight();
  Alignment center = Alignment::center();
  double radius = 0.5;
  bool absolute = false;
  Offset centreAt;
  double radiusAt = 0;
  std::vector<GradientStop> stops;
  static Gradient linear(Alignment b, Alignment e, std::vector<GradientStop> s) {
    Gradient g;
    g.begin = b, g.end = e, g.stops = std::move(s);
    return g;
  }
  static Gradient radial(Alignment c, double r, std::vector<GradientStop> s) {
    Gradient g;
    g.kind = Kind::radial, g.center = c, g.radius = r, g.stops = std::move(s);
    return g;
  }
  static Gradient radialAt(Offset centre, double radius, std::vector<GradientStop> s) {
    Gradient g;
    g.kind = Kind::radial, g.absolute = true, g.centreAt = centre, g.radiusAt = radius;
    g.stops = std::move(s);
    return g;
  }
  bool operator==(const Gradient&) const = default;
};

// How a layer is composited onto what lies beneath it when it is restored.
enum class BlendMode { srcOver, dstIn, dstOut, multiply, screen };

enum class StrokeCap { butt, round, square };
enum class StrokeJoin { miter, round, bevel };

struct Paint {
  Color color = Colors::black;
  bool stroke = false;
  double strokeWidth = 1;
  StrokeCap cap = StrokeCap::butt;
  StrokeJoin join = StrokeJoin::miter;
  std::optional<Gradient> gradient;  // overrides color; mapped onto the shape's bounds
  // How the shape is put onto what lies beneath it (dstOut cuts it out). Modes that act where the
  // shape is absent (dstIn) clear everything else under the clip: use a bounded layer for those.
  BlendMode blend = BlendMode::srcOver;
  bool operator==(const Paint&) const = default;
};

class Path {
 public:
  struct Command {
    enum class Op { move, line, cubic, arc, close } op;
    double v[6] = {0, 0, 0, 0, 0, 0};
    bool operator==(const Command& o) const;
  };
  Path& moveTo(double x, double y);
  Path& lineTo(double x, double y);
  Path& cubicTo(double x1, double y1, double x2, double y2, double x, double y);
  Path& quadTo(double x1, double y1, double x, double y);
  // A circular arc around (cx, cy), angles in radians, clockwise when end > start.
  Path& arc(double cx, double cy, double radius, double start, double end);
  Path& close();
  Path& addRect(Rect r);
  Path& addRoundedRect(Rect r, const BorderRadius& radius);
  Path& addOval(Rect r);
  const std::vector<Command>& commands() const { return commands_; }
  bool empty() const { return commands_.empty(); }
  Rect bounds() const;
  // The path flattened to polylines (one per sub-path).
  std::vector<std::vector<Offset>> flatten(double tolerance = 0.5) const;
  // Length, points and sub-paths share one table of arc lengths, measured on first use
  // (path_metrics.cpp).
  double length() const;
  // The point and direction (radians) at distance d along the path.
  std::pair<Offset, double> pointAt(double d) const;
  // The part between distances start and end along the path, curves kept as curves; every
  // sub-path it crosses begins with a move.
  Path extract(double start, double end) const;
  bool operator==(const Path& o) const { return commands_ == o.commands_; }
  size_t hash() const;

 private:
  struct Metrics;
  const Metrics& metrics() const;
  Path& push(Command c);
  std::vector<Command> commands_;
  Offset current_, start_;
  mutable std::shared_ptr<const Metrics> metrics_;  // dropped by every change
};

// How many times paths were measured (their arc-length tables built) since start.
size_t pathMeasurements();

// What a canvas keeps between frames for one render object (a backdrop blur, a repaint boundary's
// surface); each canvas kind defines its own.
class CanvasCache {
 public:
  virtual ~CanvasCache() = default;
};
using BackdropBlurCache = CanvasCache;

class Canvas;
class RecordingCanvas;
struct RecordingCall;

// An immutable display list (RecordingCanvas::picture()), replayed any number of times under the
// transform of the canvas it is drawn on.
class Picture {
 public:
  Picture();
  void replay(Canvas& target) const;
  bool empty() const;
  const std::vector<RecordingCall>& calls() const { return *calls_; }
  // Names the recording: copies share it, no two recordings of the process do (0: the empty one).
  uint64_t id() const { return id_; }

 private:
  friend class RecordingCanvas;
  std::shared_ptr<const std::vector<RecordingCall>> calls_;
  uint64_t id_ = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void save() = 0;
  // Closes the latest save() or saveLayer().
  virtual void restore() = 0;
  // Like save(), but what is drawn until the matching restore() goes to an offscreen layer that
  // is then composited with opacity and mode, clipped to bounds (empty bounds: unclipped).
  // Canvases without pixels treat it as save().
  virtual void saveLayer(Rect bounds, double opacity, BlendMode mode) {
    (void)bounds, (void)opacity, (void)mode;
    save();
  }
  // Draws picture's calls under the current transform.
  virtual void drawPicture(const Picture& picture) {
    save();
    picture.replay(*this);
    restore();
  }
  // Draws picture as a layer bounded by bounds (picture units) and composited with opacity.
  // Canvases with pixels keep it as a raster made once per pixel density and composite that under
  // the current transform: for artwork that only moves, turns and fades from frame to frame. The
  // others replay it inside such a layer.
  virtual void drawRasterPicture(const Picture& picture, Rect bounds, double opacity) {
    saveLayer(bounds, opacity, BlendMode::srcOver);
    drawPicture(picture);
    restore();
  }
  // Whether what is drawn inside r (local px) would be clipped away entirely; only canvases that
  // were told to cull (a partial repaint) answer true.
  virtual bool quickReject(Rect r) const {
    (void)r;
    return false;
  }
  virtual void setCulling(bool on) { (void)on; }
  // Paints what paintContent draws, kept in cache between frames on canvases with pixels: the
  // content is painted again only when dirty or when its size or scale changed. Canvases
  // without pixels paint it straight through.
  // Answers where the box lies in the canvas's root px when it was kept (nullopt: painted
  // through).
  virtual std::optional<Rect> drawCached(Size size, bool dirty, std::unique_ptr<CanvasCache>& cache,
                                         const std::function<void(Canvas&)>& paintContent) {
    (void)size, (void)dirty, (void)cache;
    paintContent(*this);
    return std::nullopt;
  }
  virtual void translate(double dx, double dy) = 0;
  virtual void scale(double sx, double sy) = 0;
  virtual void rotate(double radians) = 0;
  virtual void clipRect(Rect r) = 0;
  virtual void clipPath(const Path& p) = 0;
  virtual void drawPath(const Path& p, const Paint& paint) = 0;
  virtual void drawParagraph(const Paragraph& p, Offset at) = 0;
  virtual void drawImage(const std::shared_ptr<const ImageData>& image, Rect dst,
                         std::optional<Color> tint) = 0;
  // Fills the shape blurred with a Gaussian of sigma (shadows, glows).
  virtual void drawBlurredPath(const Path& p, Color color, double sigma) = 0;
  // Everything drawn until popOpacity() is composited with alpha.
  virtual void pushOpacity(double alpha) = 0;
  virtual void popOpacity() = 0;
  // Replaces what was painted under rect (and inside clip, when given) by its Gaussian blur of
  // sigma logical px. cache, when given, keeps the result for as long as the pixels beneath stay
  // the same. Canvases without pixels ignore it.
  virtual void backdropBlur(Rect rect, const std::optional<Path>& clip, double sigma,
                            std::unique_ptr<BackdropBlurCache>* cache = nullptr) {
    (void)rect, (void)clip, (void)sigma, (void)cache;
  }

  // The semantics walk: render objects that declare semantics wrap their children's painting in
  // these when the canvas wants them (only the collecting canvas does).
  virtual bool wantsSemantics() const { return false; }
  virtual void beginSemantics(const SemanticsData& data, Size size) { (void)data, (void)size; }
  virtual void endSemantics() {}

  void drawRect(Rect r, const Paint& paint) { drawPath(Path().addRect(r), paint); }
  void drawRoundedRect(Rect r, const BorderRadius& radius, const Paint& paint) {
    drawPath(Path().addRoundedRect(r, radius), paint);
  }
  void drawCircle(Offset c, double radius, const Paint& paint) {
    drawPath(Path().addOval({c.x - radius, c.y - radius, 2 * radius, 2 * radius}), paint);
  }
  void drawLine(Offset a, Offset b, const Paint& paint) {
    Paint p = paint;
    p.stroke = true;
    drawPath(Path().moveTo(a.x, a.y).lineTo(b.x, b.y), p);
  }
};

// One recorded call.
struct RecordingCall {
  enum class Op {
    save,
    restore,
    translate,
    scale,
    rotate,
    clipRect,
    clipPath,
    drawPath,
    drawParagraph,
    drawImage,
    drawBlurredPath,
    pushOpacity,
    popOpacity,
    backdropBlur,
    saveLayer,   // rect, a = opacity, mode
    drawPicture  // picture; drawn as a raster when b = 1, with rect = bounds and a = opacity
  } op;
  double a = 0, b = 0;
  Rect rect;
  Path path;
  Paint paint;
  std::string text;  // paragraph text, image name
  std::shared_ptr<const Paragraph> paragraph;
  std::shared_ptr<const ImageData> image;
  std::optional<Color> tint;
  BlendMode mode = BlendMode::srcOver;
  std::shared_ptr<const Picture> picture;
};

// Records calls as a display list; replay() draws them onto another canvas.
class RecordingCanvas : public Canvas {
 public:
  using Call = RecordingCall;
  void save() override;
  void restore() override;
  void translate(double dx, double dy) override;
  void scale(double sx, double sy) override;
  void rotate(double radians) override;
  void clipRect(Rect r) override;
  void clipPath(const Path& p) override;
  void drawPath(const Path& p, const Paint& paint) override;
  void drawParagraph(const Paragraph& p, Offset at) override;
  void drawImage(const std::shared_ptr<const ImageData>& image, Rect dst,
                 std::optional<Color> tint) override;
  void drawBlurredPath(const Path& p, Color color, double sigma) override;
  void pushOpacity(double alpha) override;
  void popOpacity() override;
  // Recorded with a = sigma, rect and, for a rounded clip, path.
  void backdropBlur(Rect rect, const std::optional<Path>& clip, double sigma,
                    std::unique_ptr<BackdropBlurCache>* cache) override;
  void saveLayer(Rect bounds, double opacity, BlendMode mode) override;
  // Kept as one call that holds the picture.
  void drawPicture(const Picture& picture) override;
  void drawRasterPicture(const Picture& picture, Rect bounds, double opacity) override;

  const std::vector<Call>& calls() const { return calls_; }
  void clear() { calls_.clear(); }
  void replay(Canvas& target) const;
  // What was recorded so far, as an immutable picture (later calls do not change it).
  Picture picture() const;
  // Counts the calls with the operation op, inside drawn pictures too.
  size_t count(Call::Op op) const;
  // Texts of every paragraph drawn (inside drawn pictures too), in order.
  std::vector<std::string> texts() const;

 private:
  std::vector<Call> calls_;
};

// Draws text one glyph at a time along a path, starting startOffset along it.
void drawTextOnPath(Canvas& canvas, const std::string& text, const struct TextStyle& style,
                    const Path& path, double startOffset = 0);

}  // namespace quelvo
