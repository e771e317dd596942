/*
 * Finds words that wrapping split in the middle although they would fit within the given width.
 * The walk goes over the wrapped lines of the paragraph's Pango layout, widens a line start that
 * is no permitted break to the whole word around it, and measures that word unwrapped. Measuring
 * works on a copy, so the paragraph keeps its own line breaks.
 */
#include "widgets/paragraph_shaping.h"

#include <pango/pango.h>

#include <algorithm>
#include <cctype>

namespace quelvo {

namespace {

// The width of text[start, end) shaped on one line with the paragraph's attributes.
double runWidth(PangoLayout* source, int start, int end) {
  PangoLayout* one = pango_layout_copy(source);
  // A width of -1 turns wrapping off, so both ends share a line.
  pango_layout_set_width(one, -1);
  int line0 = 0, line1 = 0, x0 = 0, x1 = 0;
  pango_layout_index_to_line_x(one, start, FALSE, &line0, &x0);
  const char* text = pango_layout_get_text(one);
  const char* last = g_utf8_find_prev_char(text, text + end);
  pango_layout_index_to_line_x(one, last ? static_cast<int>(last - text) : start, TRUE, &line1,
                               &x1);
  g_object_unref(one);
  // In right-to-left text the end lies left of the start, hence the absolute value.
  return std::abs(x1 - x0) / static_cast<double>(PANGO_SCALE);
}

}  // namespace

std::vector<std::string> wordsCutThoughTheyFit(const Paragraph& paragraph, double width) {
  std::vector<std::string> out;
  PangoLayout* l = paragraph.layout();
  if (!l) return out;
  const char* text = pango_layout_get_text(l);
  int count = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(l, &count);
  const int chars = static_cast<int>(g_utf8_strlen(text, -1));
  GSList* lines = pango_layout_get_lines_readonly(l);
  int lastStart = -1;
  for (GSList* it = lines ? lines->next : nullptr; it; it = it->next) {
    const auto* line = static_cast<PangoLayoutLine*>(it->data);
    const int at = line->start_index;
    if (at <= 0 || text[at - 1] == '\n') continue;
    // Log attributes are indexed by character, line starts by byte.
    const int c = static_cast<int>(g_utf8_pointer_to_offset(text, text + at));
    if (c >= count || attrs[c].is_line_break) continue;
    // With "foo barbaz" cut before its last b, c is 7, from stops at 4 and to at 10, giving
    // "barbaz".
    int from = c, to = c;
    while (from > 0 && !attrs[from].is_line_break) --from;
    while (to < chars && !attrs[to].is_line_break) ++to;
    int startByte = static_cast<int>(g_utf8_offset_to_pointer(text, from) - text);
    int endByte = static_cast<int>(g_utf8_offset_to_pointer(text, to) - text);
    while (endByte > startByte && std::isspace(static_cast<unsigned char>(text[endByte - 1])))
      --endByte;
    if (endByte <= startByte) continue;
    // A word cut twice is one fault.
    if (startByte == lastStart) continue;
    lastStart = startByte;
    if (runWidth(l, startByte, endByte) <= width + 0.5)
      out.emplace_back(text + startByte, static_cast<size_t>(endByte - startByte));
  }
  return out;
}

}  // namespace quelvo
