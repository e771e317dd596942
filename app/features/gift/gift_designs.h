#pragma once
// The card designs: each one's three gradient colours and badge glyph, in the order the purchase
// page offers them.
#include <span>
#include <string>

#include "widgets/geometry.h"
#include "widgets/text.h"

namespace quelvo {

struct GiftDesignLook {
  const char* design;
  Color c1, c2, c3;
  IconData badge;
};

std::span<const GiftDesignLook> giftDesignLooks();
// The look of `design`; an unknown design looks like jelly.
const GiftDesignLook& giftDesignLook(const std::string& design);

}  // namespace quelvo
