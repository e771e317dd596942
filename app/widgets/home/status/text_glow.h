#pragma once
// A soft glow of a text's own glyph outlines behind it (the cached blur of the canvas).
#include <string>

#include "widgets/canvas.h"
#include "widgets/element.h"
#include "widgets/text_style.h"

namespace quelvo {

// The outlines of one line of text laid out in style, at the origin.
Path glyphOutlines(const std::string& text, const TextStyle& style);

// text (one line) over its glow in color, blurred by blur logical px (sigma blur / 2).
Widget GlowingText(std::string text, TextStyle style, Color color, double blur, Key key = {});

}  // namespace quelvo
