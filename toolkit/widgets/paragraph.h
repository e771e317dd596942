#pragma once
// Shaped text through Pango: measuring during build and layout, and drawing on a canvas.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "widgets/geometry.h"
#include "widgets/text_style.h"

typedef struct _PangoLayout PangoLayout;

namespace quelvo {

struct ParagraphOptions {
  double maxWidth = kInfinity;
  int maxLines = 0;  // 0: unlimited
  TextOverflow overflow = TextOverflow::clip;
  TextAlign align = TextAlign::start;
  TextDirection direction = TextDirection::ltr;
  double textScale = 1.0;
};

class Paragraph {
 public:
  Paragraph(std::vector<TextSpan> spans, const TextStyle& base, const ParagraphOptions& options);
  Size size() const { return size_; }
  int lineCount() const { return lines_; }
  bool didExceedMaxLines() const { return exceeded_; }
  const std::string& text() const { return text_; }
  // As given, so a recording shows each run's style (its decoration, its colour).
  const std::vector<TextSpan>& spans() const { return spans_; }
  const TextStyle& baseStyle() const { return base_; }
  Color color() const { return color_; }
  // The x position (logical px) of the caret before the byte index.
  double caretX(size_t byteIndex) const;
  // The byte index of the caret position nearest to a point in the paragraph's coordinates.
  size_t indexAt(Offset at) const;
  // The rectangles covering the text between two byte indices, one per line.
  std::vector<Rect> selectionRects(size_t start, size_t end) const;
  PangoLayout* layout() const;  // for canvases that draw through Pango

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
  std::vector<TextSpan> spans_;
  TextStyle base_;
  std::string text_;
  Size size_;
  int lines_ = 0;
  bool exceeded_ = false;
  Color color_;
};

// The width of one line of text at the given scale, usable while building.
double measureTextWidth(const std::string& text, const TextStyle& style, double textScale = 1.0);

// The word (or the run of spaces or punctuation) around a byte index, as [start, end).
std::pair<size_t, size_t> wordRangeAt(const std::string& text, size_t byteIndex);

// The family used when a style names none.
inline constexpr const char* kDefaultFontFamily = "Raleway";

}  // namespace quelvo
