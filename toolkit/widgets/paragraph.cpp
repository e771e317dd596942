/*
 * Lays out styled text with Pango and answers questions about the result: its size, the caret
 * position, the text index under a point and the rectangles of a selection. The constructor does
 * the whole layout once, joining the spans into text_, and the later queries read that layout.
 * Text positions are byte offsets into the UTF-8 text, while Pango's lengths are divided by
 * PANGO_SCALE to get logical px. Two contexts, one per direction, are shared by the paragraphs.
 */
#include "widgets/paragraph.h"

#include <pango/pangocairo.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

#include "widgets/fonts.h"

namespace quelvo {
namespace {

PangoContext* makeContext(PangoDirection base) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* c = pango_font_map_create_context(map);
  pango_context_set_base_dir(c, base);
  // Logical px map one to one onto cairo user units.
  pango_cairo_context_set_resolution(c, 96);
  cairo_font_options_t* fo = cairo_font_options_create();
  // Hinted metrics would round glyph advances to whole pixels, and text widths would then jump
  // instead of following the font size smoothly.
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(c, fo);
  cairo_font_options_destroy(fo);
  return c;
}

// A paragraph runs in the direction it is given (the interface language's), never in the one its
// first letter suggests: an Arabic sentence that opens with "VPN" still reads right to left.
PangoContext* sharedContext(TextDirection direction = TextDirection::ltr) {
  // Both contexts are made on the first call and kept until the process ends. Callers borrow the
  // pointer and must not unref it.
  static PangoContext* ltr = makeContext(PANGO_DIRECTION_LTR);
  static PangoContext* rtl = makeContext(PANGO_DIRECTION_RTL);
  return direction == TextDirection::rtl ? rtl : ltr;
}

// Adds attributes just for the fields the style sets, over the bytes from start up to end. Where
// two attributes of one type overlap, the one inserted later wins, so spans added after the base
// override it and show it through where they leave a field unset. The list takes ownership of the
// attributes.
void addAttrs(PangoAttrList* list, const TextStyle& s, unsigned start, unsigned end, double scale) {
  auto add = [&](PangoAttribute* a) {
    a->start_index = start;
    a->end_index = end;
    pango_attr_list_insert(list, a);
  };
  if (s.family) add(pango_attr_family_new(withScriptFallback(*s.family).c_str()));
  // An absolute size is in pixels rather than points: size 14 at scale 1.5 is 14 * 1.5 * 1024 =
  // 21504 units, or 21 px.
  if (s.size) add(pango_attr_size_new_absolute(static_cast<int>(*s.size * scale * PANGO_SCALE)));
  if (s.weight) add(pango_attr_weight_new(static_cast<PangoWeight>(static_cast<int>(*s.weight))));
  if (s.italic) add(pango_attr_style_new(*s.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL));
  bool under = s.underline.value_or(false) ||
               (s.decoration && hasDecoration(*s.decoration, TextDecoration::underline));
  if (under) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  // Written even when false, so that a span's decoration can cancel a strikethrough set by the
  // base.
  if (s.decoration)
    add(pango_attr_strikethrough_new(hasDecoration(*s.decoration, TextDecoration::lineThrough)));
  if (s.fontFeatures) add(pango_attr_font_features_new(s.fontFeatures->c_str()));
  if (s.letterSpacing)
    add(pango_attr_letter_spacing_new(static_cast<int>(*s.letterSpacing * scale * PANGO_SCALE)));
  if (s.color) {
    auto c16 = [](double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535); };
    add(pango_attr_foreground_new(c16(s.color->r), c16(s.color->g), c16(s.color->b)));
    // Pango takes an alpha of 0 as not set and would draw the text opaque, so a fully transparent
    // colour is sent as 1.
    add(pango_attr_foreground_alpha_new(std::max<guint16>(1, c16(s.color->a))));
  }
}

}  // namespace

// Owns one reference to the layout and drops it when the last holder of the Impl goes.
struct Paragraph::Impl {
  PangoLayout* layout = nullptr;
  ~Impl() {
    if (layout) g_object_unref(layout);
  }
};

// Fields set in o win and the rest stay: size 14 and bold merged with size 20 gives size 20 and
// bold. An italic of false counts as set, so it turns italics off.
TextStyle TextStyle::merge(const TextStyle& o) const {
  TextStyle r = *this;
  if (o.family) r.family = o.family;
  if (o.size) r.size = o.size;
  if (o.weight) r.weight = o.weight;
  if (o.color) r.color = o.color;
  if (o.height) r.height = o.height;
  if (o.letterSpacing) r.letterSpacing = o.letterSpacing;
  if (o.italic) r.italic = o.italic;
  if (o.underline) r.underline = o.underline;
  if (o.decoration) r.decoration = o.decoration;
  if (o.fontFeatures) r.fontFeatures = o.fontFeatures;
  return r;
}

// The locale matters, as Turkish turns "i" into a dotted capital. The result can differ in length,
// as "ß" becomes "SS", so offsets into the input do not carry over.
std::string upperCase(const std::string& text, const std::string& locale) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  u.toUpper(icu::Locale(locale.c_str()));
  std::string out;
  u.toUTF8String(out);
  return out;
}

Paragraph::Paragraph(std::vector<TextSpan> spans, const TextStyle& baseIn,
                     const ParagraphOptions& o)
    : impl_(std::make_shared<Impl>()), spans_(spans) {
  // The defaults fill in family, size, weight and color, which is why color can be dereferenced
  // below without a check.
  TextStyle base = TextStyle{.family = std::string(kDefaultFontFamily),
                             .size = 14.0,
                             .weight = FontWeight::regular,
                             .color = Colors::black}
                       .merge(baseIn);
  color_ = *base.color;
  base_ = base;
  PangoLayout* l = pango_layout_new(sharedContext(o.direction));
  impl_->layout = l;
  PangoAttrList* attrs = pango_attr_list_new();
  // Lines break between words; a word wider than the whole line (an address, a key) breaks between
  // its characters with no hyphen added, so it still reads as it stands.
  pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
  addAttrs(attrs, base, 0, PANGO_ATTR_INDEX_TO_TEXT_END, o.textScale);
  for (const auto& s : spans) {
    // Spans cover neighbouring byte ranges of the joined text: "Hi " and "Bob" take 0 to 3 and 3
    // to 6.
    unsigned start = static_cast<unsigned>(text_.size());
    text_ += s.text;
    addAttrs(attrs, s.style, start, static_cast<unsigned>(text_.size()), o.textScale);
  }
  pango_layout_set_text(l, text_.c_str(), static_cast<int>(text_.size()));
  // A factor on the line's height, not a length in px. It is read from the base style; a span's
  // height has no effect.
  if (base.height) {
    pango_layout_set_line_spacing(l, static_cast<float>(*base.height));
  }
  pango_layout_set_attributes(l, attrs);
  pango_attr_list_unref(attrs);
  pango_layout_set_auto_dir(l, FALSE);
  if (std::isfinite(o.maxWidth)) {
    // Pango reads a negative width as no limit, so a negative maxWidth is held at 0 and still
    // wraps.
    pango_layout_set_width(l, static_cast<int>(std::max(0.0, o.maxWidth) * PANGO_SCALE));
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
  }
  // With auto dir off, Pango's left and right are the physical sides, so start and end have to be
  // swapped here for right-to-left text.
  PangoAlignment align = PANGO_ALIGN_LEFT;
  bool rtl = o.direction == TextDirection::rtl;
  switch (o.align) {
    case TextAlign::start:
      align = rtl ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
      break;
    case TextAlign::end:
      align = rtl ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT;
      break;
    case TextAlign::center:
      align = PANGO_ALIGN_CENTER;
      break;
    case TextAlign::left:
      align = PANGO_ALIGN_LEFT;
      break;
    case TextAlign::right:
      align = PANGO_ALIGN_RIGHT;
      break;
  }
  pango_layout_set_alignment(l, align);
  // Counted before the ellipsis settings below, which would hide how many lines the text really
  // needs.
  int natural = pango_layout_get_line_count(l);
  if (o.maxLines > 0) {
    if (o.overflow == TextOverflow::ellipsis) {
      pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
      // Pango reads a negative height as a number of lines per paragraph, so maxLines 2 becomes
      // -2. Text with its own line breaks can still come out longer, and its size is then cut
      // below. Without a width, a one-line text is kept on one line by single paragraph mode
      // instead.
      if (std::isfinite(o.maxWidth))
        pango_layout_set_height(l, -o.maxLines);
      else if (o.maxLines == 1)
        pango_layout_set_single_paragraph_mode(l, TRUE);
    }
    exceeded_ = natural > o.maxLines || pango_layout_is_ellipsized(l);
  }
  lines_ = pango_layout_get_line_count(l);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(l, &ink, &logical);
  double width = logical.width, height = logical.height;
  if (o.maxLines > 0 && lines_ > o.maxLines) {
    // Clip: only the first maxLines lines count.
    PangoLayoutIter* it = pango_layout_get_iter(l);
    // Walks to the bottom of the last counted line. With five lines of 20 px and maxLines 3, the
    // loop stops at the fourth with bottom at 61440 units, so height is 60. The layout itself
    // keeps its five lines.
    int n = 0, bottom = 0;
    do {
      if (n++ >= o.maxLines) break;
      int y0, y1;
      pango_layout_iter_get_line_yrange(it, &y0, &y1);
      bottom = y1;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    height = static_cast<double>(bottom) / PANGO_SCALE;
    lines_ = o.maxLines;
  }
  // Lines set to center, right or end are placed within the full width, so that width is reported.
  if (std::isfinite(o.maxWidth) && o.align != TextAlign::start && o.align != TextAlign::left)
    width = o.maxWidth;
  // Whole pixels up, but never past the width the lines were broken for.
  width = std::ceil(width);
  // Text measured at 100 px under a maxWidth of 99.5 answers 99.5.
  if (std::isfinite(o.maxWidth)) width = std::min(width, std::max(0.0, o.maxWidth));
  size_ = {width, std::ceil(height)};
}

// The x of the strong cursor, from the layout's left edge. An index past the end is held at the
// text's size and gives the caret after the last character.
double Paragraph::caretX(size_t byteIndex) const {
  PangoRectangle strong;
  pango_layout_get_cursor_pos(impl_->layout, static_cast<int>(std::min(byteIndex, text_.size())),
                              &strong, nullptr);
  return static_cast<double>(strong.x) / PANGO_SCALE;
}

size_t Paragraph::indexAt(Offset at) const {
  int index = 0, trailing = 0;
  // A point outside the text gives the nearest position. On the far half of a leading "é", index
  // is 0 and trailing 1, so the loop below steps over both its bytes and answers 2.
  pango_layout_xy_to_index(impl_->layout, static_cast<int>(at.x * PANGO_SCALE),
                           static_cast<int>(at.y * PANGO_SCALE), &index, &trailing);
  const char* p = text_.c_str() + std::min(static_cast<size_t>(std::max(index, 0)), text_.size());
  // trailing counts characters past the index: the caret goes after the grapheme's end.
  for (; trailing > 0 && *p; --trailing) p = g_utf8_next_char(p);
  return std::min(static_cast<size_t>(p - text_.c_str()), text_.size());
}

std::vector<Rect> Paragraph::selectionRects(size_t start, size_t end) const {
  std::vector<Rect> out;
  // The ends may come in either order, as when a selection is dragged backwards.
  if (start > end) std::swap(start, end);
  start = std::min(start, text_.size());
  end = std::min(end, text_.size());
  if (start == end) return out;
  PangoLayoutIter* it = pango_layout_get_iter(impl_->layout);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    size_t lineStart = static_cast<size_t>(line->start_index), lineEnd = lineStart + line->length;
    // In a do-while, continue jumps to the condition, so the iterator still moves on to the next
    // line.
    if (lineEnd < start || lineStart > end) continue;
    int y0 = 0, y1 = 0;
    pango_layout_iter_get_line_yrange(it, &y0, &y1);
    // Mixed-direction text can split one line's selection into several ranges, returned as n pairs
    // in an array freed here. Both ends are held within the line, because Pango stretches a range
    // that goes past it to the edge of the layout, and the highlight would cover blank space.
    int* ranges = nullptr;
    int n = 0;
    // The ranges are already measured from the layout's left edge, the line's alignment included.
    pango_layout_line_get_x_ranges(line, static_cast<int>(std::max(start, lineStart)),
                                   static_cast<int>(std::min(end, lineEnd)), &ranges, &n);
    for (int i = 0; i < n; ++i) {
      double x0 = static_cast<double>(ranges[2 * i]) / PANGO_SCALE;
      double x1 = static_cast<double>(ranges[2 * i + 1]) / PANGO_SCALE;
      if (x1 > x0)
        out.push_back({x0, static_cast<double>(y0) / PANGO_SCALE, x1 - x0,
                       static_cast<double>(y1 - y0) / PANGO_SCALE});
    }
    g_free(ranges);
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  return out;
}

// Finds the word at a byte offset, or the gap between words. In "go  home", with two spaces,
// offset 2 steps back onto the "o" and answers 0 to 2, while offset 3 lies in the gap and answers
// 2 to 4.
std::pair<size_t, size_t> wordRangeAt(const std::string& text, size_t byteIndex) {
  if (text.empty()) return {0, 0};
  byteIndex = std::min(byteIndex, text.size());
  glong chars = g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
  // Pango describes the positions between characters, one more than there are characters. The
  // search below therefore counts characters, and byteOf() turns the result back into bytes.
  std::vector<PangoLogAttr> attrs(static_cast<size_t>(chars) + 1);
  pango_get_log_attrs(text.c_str(), static_cast<int>(text.size()), -1, pango_language_get_default(),
                      attrs.data(), static_cast<int>(attrs.size()));
  auto byteOf = [&](glong c) {
    return static_cast<size_t>(g_utf8_offset_to_pointer(text.c_str(), c) - text.c_str());
  };
  glong at = g_utf8_pointer_to_offset(text.c_str(), text.c_str() + byteIndex);
  // A press just after a word's last letter still means that word.
  if (at == chars || (at > 0 && attrs[at].is_word_end && !attrs[at].is_word_start)) --at;
  bool inWord = false;
  // The nearest boundary going back decides: a word start means inside a word, a word end means in
  // a gap. Start is tested first, so where one word ends and the next begins at the same position,
  // the next one counts.
  for (glong c = at; c >= 0; --c) {
    if (attrs[c].is_word_start) {
      inWord = true;
      break;
    }
    if (attrs[c].is_word_end) break;
  }
  glong s = at, e = at + 1;
  if (inWord) {
    while (s > 0 && !attrs[s].is_word_start) --s;
    while (e < chars && !attrs[e].is_word_end) ++e;
  } else {
    // Between words: the run of what is between them.
    while (s > 0 && !attrs[s].is_word_end) --s;
    while (e < chars && !attrs[e].is_word_start) ++e;
  }
  return {byteOf(s), byteOf(e)};
}

// The pointer is borrowed; the Impl still owns the layout.
PangoLayout* Paragraph::layout() const { return impl_->layout; }

// Builds a whole Paragraph for one number, so it costs a full layout per call. Text with line
// breaks answers the width of its widest line.
double measureTextWidth(const std::string& text, const TextStyle& style, double textScale) {
  Paragraph p({{text, {}}}, style, {.textScale = textScale});
  return p.size().width;
}

}  // namespace quelvo
