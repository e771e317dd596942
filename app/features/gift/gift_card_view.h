#pragma once
// A gift drawn as a greeting card in one of four designs (or as a small square thumbnail in a
// list), its texts in the gift's own language when that language's texts can be read.
#include <map>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "widgets/custom_paint.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr const char* kGiftLogoAsset = "images/logos/tarnel_logo.png";

struct GiftCardViewOptions {
  Key key;
  int64_t termMonths = 0;
  std::string lang = "en";
  std::string design = "jelly";  // "jelly", "party", "winter", "heart"; anything else is jelly
  std::string recipientName;
  std::string message;
  std::string senderName;
  bool animate = false;  // the logo floats
  bool thumb = false;    // the square thumbnail instead of the card
  bool preview = false;
  bool unpaid = false;  // preview wins
};

Widget MakeGiftCardView(GiftCardViewOptions options);

// The floating card of a gift or of a card to redeem, from the face both carry.
template <class Card>
GiftCardViewOptions giftCardFace(const Card& card, Key key) {
  return {.key = std::move(key),
          .termMonths = card.termMonths,
          .lang = card.lang,
          .design = card.design,
          .recipientName = card.recipientName,
          .message = card.message,
          .senderName = card.senderName,
          .animate = true};
}

// The card texts of one language, read once per process from that language's own folder (no
// English mixed in). Only the interface languages are read: the code comes from the backend.
class GiftCardStrings {
 public:
  using Strings = std::map<std::string, std::string>;
  // Reads one language folder; none when it holds no texts.
  using Reader = Task<std::optional<Strings>> (*)(std::string folder);

  static Task<std::optional<Strings>> load(std::string lang);
  static std::optional<std::string> lookup(const std::optional<Strings>& strings,
                                           const std::string& key);
  // The term line: the plural form of `lang` ("zero" and "two" only for "ar"), then ".other",
  // else the bare number.
  static std::string term(const std::optional<Strings>& strings, const std::string& lang,
                          int64_t months);

  // Where the language folders are (default: the translation assets' "i18n" folder).
  static void setRoot(std::string root);
  static void setReader(Reader reader);  // null: the folder on disk
  static void resetForTest();
};

// The card's decoration: a fixed pattern per design, 26 items on the card and 10 on the
// thumbnail.
class GiftDecorPainter : public CustomPainter {
 public:
  GiftDecorPainter(std::string design, bool thumb) : design_(std::move(design)), thumb_(thumb) {}
  void paint(Canvas& canvas, Size size) override;
  bool shouldRepaint(const CustomPainter& old) const override;
  static uint16_t seedOf(const std::string& design);

 private:
  std::string design_;
  bool thumb_;
};

}  // namespace quelvo
