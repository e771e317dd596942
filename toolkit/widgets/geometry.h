/*
 * Plain value types for points, sizes, rectangles, insets, constraints, colours, alignments and
 * corner radii; their operations return new values and leave the operands unchanged. In layout, a
 * parent's Constraints can be deflated by insets, loosened or enforced, and constrain then turns a
 * wanted size into an allowed one. Alignment::along gives the offset that places the resulting box
 * inside its outer one. The y axis grows downwards.
 */
#pragma once
// Logical-pixel geometry shared by layout, painting and hit testing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quelvo {

// Stands for "no limit" in a maximum; it stays infinite when deflate subtracts insets.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Offset {
  double x = 0, y = 0;
  Offset operator+(Offset o) const { return {x + o.x, y + o.y}; }
  Offset operator-(Offset o) const { return {x - o.x, y - o.y}; }
  Offset operator*(double k) const { return {x * k, y * k}; }
  bool operator==(const Offset&) const = default;
  double distance() const { return std::hypot(x, y); }
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
  // One side at or below zero is enough, so 10 x 0 is empty.
  bool isEmpty() const { return width <= 0 || height <= 0; }
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  static Rect fromOffsetSize(Offset o, Size s) { return {o.x, o.y, s.width, s.height}; }
  double left() const { return x; }
  double top() const { return y; }
  double right() const { return x + width; }
  double bottom() const { return y + height; }
  Offset center() const { return {x + width / 2, y + height / 2}; }
  Offset topLeft() const { return {x, y}; }
  Size size() const { return {width, height}; }
  // Left and top edges belong to the rectangle, right and bottom do not, so two that touch never
  // both claim a point: x 0 with width 10 holds 0 but not 10.
  bool contains(Offset p) const {
    return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
  }
  Rect shift(Offset o) const { return {x + o.x, y + o.y, width, height}; }
  // Grows every side by d around the same centre: {10, 10, 20, 20} by 2 becomes {8, 8, 24, 24}. A
  // negative d shrinks it.
  Rect inflate(double d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
  bool operator==(const Rect&) const = default;
};

// The left and right insets are the start and end sides: a padding under a right-to-left
// locale mirrors them, as a row mirrors its children.
struct EdgeInsets {
  double left = 0, top = 0, right = 0, bottom = 0;
  static EdgeInsets directional(double start, double t, double end, double b) {
    return {start, t, end, b};
  }
  double start() const { return left; }
  double end() const { return right; }
  static EdgeInsets all(double v) { return {v, v, v, v}; }
  // Each value applies per side, so symmetric(8, 4) has a horizontal() of 16.
  static EdgeInsets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  static EdgeInsets only(double l, double t, double r, double b) { return {l, t, r, b}; }
  double horizontal() const { return left + right; }
  double vertical() const { return top + bottom; }
  EdgeInsets operator+(const EdgeInsets& o) const {
    return {left + o.left, top + o.top, right + o.right, bottom + o.bottom};
  }
  bool operator==(const EdgeInsets&) const = default;
};

// Box constraints in logical pixels, as a parent hands them to a child.
struct Constraints {
  double minWidth = 0, maxWidth = kInfinity, minHeight = 0, maxHeight = kInfinity;
  // Equal minimum and maximum leave constrain a single answer, s itself.
  static Constraints tight(Size s) { return {s.width, s.width, s.height, s.height}; }
  static Constraints loose(Size s) { return {0, s.width, 0, s.height}; }
  Constraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
  // Widths 100..300 less insets of 24 on both sides become 52..252. Insets larger than the space
  // stop at 0 instead of going negative.
  Constraints deflate(const EdgeInsets& e) const {
    double h = e.horizontal(), v = e.vertical();
    return {std::max(0.0, minWidth - h), std::max(0.0, maxWidth - h), std::max(0.0, minHeight - v),
            std::max(0.0, maxHeight - v)};
  }
  // Clamps both ends of this range into o's: 0..500 enforced by 100..300 becomes 100..300, and a
  // tight 50 becomes a tight 100.
  Constraints enforce(const Constraints& o) const {
    // std::clamp is undefined when the upper bound is below the lower, so the upper is raised
    // first; the minimum wins in such a range.
    auto cl = [](double v, double lo, double hi) { return std::clamp(v, lo, std::max(lo, hi)); };
    return {cl(minWidth, o.minWidth, o.maxWidth), cl(maxWidth, o.minWidth, o.maxWidth),
            cl(minHeight, o.minHeight, o.maxHeight), cl(maxHeight, o.minHeight, o.maxHeight)};
  }
  Size constrain(Size s) const {
    return {std::clamp(s.width, minWidth, std::max(minWidth, maxWidth)),
            std::clamp(s.height, minHeight, std::max(minHeight, maxHeight))};
  }
  // Infinite on an axis without a finite maximum, so check hasBoundedWidth or hasBoundedHeight
  // before using it as a real size.
  Size biggest() const { return constrain({maxWidth, maxHeight}); }
  Size smallest() const { return constrain({0, 0}); }
  bool hasBoundedWidth() const { return std::isfinite(maxWidth); }
  bool hasBoundedHeight() const { return std::isfinite(maxHeight); }
  bool operator==(const Constraints&) const = default;
};

// Straight (not premultiplied) RGBA, components 0..1.
struct Color {
  double r = 0, g = 0, b = 0, a = 0;
  // Packed as 0xAARRGGBB: in 0xff3d5afe red is 0x3d, 61 / 255 or about 0.24, and alpha is 1.
  static constexpr Color argb(uint32_t v) {
    return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0,
            ((v >> 24) & 0xff) / 255.0};
  }
  // The top byte is forced to full alpha, whatever v holds there.
  static constexpr Color rgb(uint32_t v) { return argb(0xff000000u | v); }
  Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
  // Scales the present alpha where withAlpha replaces it: 0.5 with opacity 0.5 gives 0.25.
  Color withOpacity(double k) const { return {r, g, b, a * k}; }
  uint32_t toArgb() const {
    // Clamping keeps a component outside 0..1 from spilling into the neighbouring byte; 0.5 rounds
    // from 127.5 to 128.
    auto c = [](double v) {
      return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
  }
  // t is not clamped, so values outside 0..1 extrapolate beyond x or y.
  static Color lerp(Color x, Color y, double t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
  }
  // Compares the 8-bit form, so differences lost in rounding do not count: 0.5 and 0.501 both pack
  // to 128.
  bool operator==(const Color& o) const { return toArgb() == o.toArgb(); }
};

namespace Colors {
inline constexpr Color transparent{0, 0, 0, 0};
inline constexpr Color black = Color::rgb(0x000000);
inline constexpr Color white = Color::rgb(0xffffff);
}  // namespace Colors

// -1..1 in each axis; (0,0) is the centre.
// x runs from the start side (-1) to the end side (1): an aligned child under a right-to-left
// locale lands mirrored (resolve(true)).
struct Alignment {
  double x = 0, y = 0;
  static constexpr Alignment centerStart() { return {-1, 0}; }
  static constexpr Alignment centerEnd() { return {1, 0}; }
  static constexpr Alignment topStart() { return {-1, -1}; }
  static constexpr Alignment topEnd() { return {1, -1}; }
  // Only x flips: centerStart, {-1, 0}, resolves to {1, 0} right to left.
  constexpr Alignment resolve(bool rightToLeft) const {
    return rightToLeft ? Alignment{-x, y} : *this;
  }
  static constexpr Alignment center() { return {0, 0}; }
  static constexpr Alignment topLeft() { return {-1, -1}; }
  static constexpr Alignment topCenter() { return {0, -1}; }
  static constexpr Alignment topRight() { return {1, -1}; }
  static constexpr Alignment centerLeft() { return {-1, 0}; }
  static constexpr Alignment centerRight() { return {1, 0}; }
  static constexpr Alignment bottomLeft() { return {-1, 1}; }
  static constexpr Alignment bottomCenter() { return {0, 1}; }
  static constexpr Alignment bottomRight() { return {1, 1}; }
  // Maps -1..1 to a share of the free space: outer 100 and inner 40 give 0, 30 and 60 for x = -1,
  // 0 and 1. A larger inner box gives negative offsets, so a centred one overflows equally on both
  // sides.
  Offset along(Size outer, Size inner) const {
    return {(outer.width - inner.width) * (x + 1) / 2, (outer.height - inner.height) * (y + 1) / 2};
  }
  bool operator==(const Alignment&) const = default;
};

struct Radius {
  double x = 0, y = 0;
  static Radius circular(double r) { return {r, r}; }
  bool operator==(const Radius&) const = default;
};

// The corners run clockwise from the top left; the brace lists below depend on that order.
struct BorderRadius {
  Radius topLeft, topRight, bottomRight, bottomLeft;
  static BorderRadius circular(double r) {
    auto c = Radius::circular(r);
    return {c, c, c, c};
  }
  static BorderRadius vertical(double top, double bottom) {
    return {Radius::circular(top), Radius::circular(top), Radius::circular(bottom),
            Radius::circular(bottom)};
  }
  bool isZero() const { return *this == BorderRadius{}; }
  bool operator==(const BorderRadius&) const = default;
};

enum class Axis { horizontal, vertical };
enum class TextDirection { ltr, rtl };

}  // namespace quelvo
