#pragma once
// The painting model: a Canvas receives paths, shapes, text and images in logical pixels.
// CairoCanvas draws them, RecordingCanvas keeps them as a list (for tests and for painters'
// caches).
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
  bool operator==(const GradientStop&) const = default;
};

struct Gradient {
  enum class Kind { linear, radial } kind = Kind::linear;
  // Linear: from begin to end, as alignments inside the painted box. Radial: centre and radius as a
  // fraction of the box's shorter side.
  Alignment begin = Alignment::centerLeft();
  Alignment end = Alignment::centerRight();
  Alignment center = Alignment::center();
  double radius = 0.5;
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
  bool operator==(const Gradient&) const = default;
};

enum class StrokeCap { butt, round, square };
enum class StrokeJoin { miter, round, bevel };

struct Paint {
  Color color = Colors::black;
  bool stroke = false;
  double strokeWidth = 1;
  StrokeCap cap = StrokeCap::butt;
  StrokeJoin join = StrokeJoin::miter;
  std::optional<Gradient> gradient;  // overrides color; mapped onto the shape's bounds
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
  double length() const;
  // The point and direction (radians) at distance d along the path.
  std::pair<Offset, double> pointAt(double d) const;
  bool operator==(const Path& o) const { return commands_ == o.commands_; }
  size_t hash() const;

 private:
  std::vector<Command> commands_;
  Offset current_, start_;
};

// What a canvas keeps between frames for one backdrop blur (a canvas kind defines its own).
class BackdropBlurCache {
 public:
  virtual ~BackdropBlurCache() = default;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void save() = 0;
  virtual void restore() = 0;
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

// Records calls as a display list; replay() draws them onto another canvas.
class RecordingCanvas : public Canvas {
 public:
  struct Call {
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
      backdropBlur
    } op;
    double a = 0, b = 0;
    Rect rect;
    Path path;
    Paint paint;
    std::string text;  // paragraph text, image name
    std::shared_ptr<const Paragraph> paragraph;
    std::shared_ptr<const ImageData> image;
    std::optional<Color> tint;
  };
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

  const std::vector<Call>& calls() const { return calls_; }
  void clear() { calls_.clear(); }
  void replay(Canvas& target) const;
  // Counts the calls with the operation op.
  size_t count(Call::Op op) const;
  // Texts of every paragraph drawn, in order.
  std::vector<std::string> texts() const;

 private:
  std::vector<Call> calls_;
};

// Draws text one glyph at a time along a path, starting startOffset along it.
void drawTextOnPath(Canvas& canvas, const std::string& text, const struct TextStyle& style,
                    const Path& path, double startOffset = 0);

}  // namespace quelvo
