#pragma once
// The ways a paid gift is passed on: the share channels with their wire names and tiles, the
// share message in the interface language, and the links that hand it to a messenger or the mail
// program. Codes, links and share texts are bearer values: never logged.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/gift/gift_models.h"
#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {

enum class GiftShareChannel {
  telegram,
  whatsapp,
  viber,
  signal,
  sms,
  email,
  copyLink,
  copyCode,
  qr,
  system
};

// The name the backend and telemetry know the channel by ("copy_link", "copy_code", else the
// member's name).
std::string_view giftShareWire(GiftShareChannel channel);

struct GiftShareTile {
  GiftShareChannel channel;
  std::string label;  // a literal brand name, or a translation key when translated is set
  bool translated = false;
  Color color;
  IconData icon;
};
// The desktop's tiles in grid order (every channel but sms).
const std::vector<GiftShareTile>& giftShareTiles();

// The gift's own text for this language (else its only one), with the link appended when it does
// not hold it; else the translated default with the term label and the link.
std::string giftShareTextIn(const Gift& gift, std::string_view language, const std::string& term);
// The same in the interface language.
std::string giftShareText(BuildContext& context, const Gift& gift);

// The link that opens the channel with the text; nothing for a channel without one.
std::optional<std::string> giftShareUri(GiftShareChannel channel, const std::string& link,
                                        const std::string& subject, const std::string& text);

}  // namespace quelvo
