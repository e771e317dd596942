#pragma once
// Text styles: every field is optional so a style can be merged over the inherited default.
#include <optional>
#include <string>
#include <vector>

#include "widgets/geometry.h"

namespace quelvo {

enum class FontWeight {
  thin = 100,
  light = 300,
  regular = 400,
  medium = 500,
  semiBold = 600,
  bold = 700,
  extraBold = 800
};

// Lines drawn with the text; combine with |.
enum class TextDecoration : unsigned { none = 0, underline = 1, lineThrough = 2 };
constexpr TextDecoration operator|(TextDecoration a, TextDecoration b) {
  return static_cast<TextDecoration>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasDecoration(TextDecoration set, TextDecoration d) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(d)) != 0;
}

struct TextStyle {
  std::optional<std::string> family;
  std::optional<double> size;
  std::optional<FontWeight> weight;
  std::optional<Color> color;
  std::optional<double> height;         // line height as a multiple of the size
  std::optional<double> letterSpacing;  // logical px
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<TextDecoration> decoration;  // a struck-through price, composing text
  // OpenType feature settings ("lnum" for lining figures).
  std::optional<std::string> fontFeatures;

  // Fields set in over win.
  TextStyle merge(const TextStyle& over) const;
  bool operator==(const TextStyle&) const = default;
};

struct TextSpan {
  std::string text;
  TextStyle style;
  bool operator==(const TextSpan&) const = default;
};

enum class TextAlign { start, center, end, left, right };
enum class TextOverflow { clip, ellipsis };

// Locale-aware upper-casing (Turkish dotted i, German sharp s).
std::string upperCase(const std::string& text, const std::string& locale);

}  // namespace quelvo
