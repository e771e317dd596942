#pragma once
// What layout checks read of shaped text: the paragraph a text's box holds and where its lines
// broke.
#include <string>
#include <vector>

#include "widgets/paragraph.h"
#include "widgets/render.h"

namespace quelvo {

struct ShapedText {
  const Paragraph* paragraph = nullptr;
  double scale = 1;           // below 1 when shrunk to fit its width
  bool linesClipped = false;  // lines past maxLines cut off without an ellipsis
};

// The shaped text of a text's box (paragraph null for any other box or before layout).
ShapedText shapedTextOf(const RenderBox& box);

// The words that a line break cut inside although each is no wider than width (a break at a space,
// a hyphen or another break opportunity cuts no word).
std::vector<std::string> wordsCutThoughTheyFit(const Paragraph& paragraph, double width);

}  // namespace quelvo
