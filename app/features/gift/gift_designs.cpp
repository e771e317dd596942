/*
 * Holds one constant table of card looks and finds a look in it by exact design name. The table is
 * static, so the span and the references handed out stay valid for the whole run.
 */
#include "features/gift/gift_designs.h"

#include <array>

#include "widgets/app_icons.h"

namespace quelvo {

std::span<const GiftDesignLook> giftDesignLooks() {
  static const std::array<GiftDesignLook, 4> looks = {{
      {"jelly", Color::argb(0xFF13245A), Color::argb(0xFF3B4FC4), Color::argb(0xFF8B6BE8),
       app_icons::autoAwesome},  // auto_awesome
      {"party", Color::argb(0xFF4B2A8C), Color::argb(0xFFC2407F), Color::argb(0xFFF29A4A),
       app_icons::celebration},  // celebration
      {"winter", Color::argb(0xFF0D2F5C), Color::argb(0xFF1F6FB0), Color::argb(0xFF7FC8EE),
       app_icons::acUnit},  // ac_unit
      {"heart", Color::argb(0xFF4A1240), Color::argb(0xFFB0305F), Color::argb(0xFFF07A92),
       app_icons::favorite},  // favorite
  }};
  return looks;
}

const GiftDesignLook& giftDesignLook(const std::string& design) {
  const std::span<const GiftDesignLook> looks = giftDesignLooks();
  for (const GiftDesignLook& look : looks) {
    if (design == look.design) return look;
  }
  // The first row doubles as the fallback, so jelly must stay first and the table must never be
  // empty.
  return looks.front();
}

}  // namespace quelvo
