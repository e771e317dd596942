/*
 * Builds the text of a shared gift and turns it into a link that opens a chosen channel.
 * giftShareText cuts the interface language to its base code and hands it to giftShareTextIn,
 * which picks the wording and makes sure the gift's link is in it. The caller then passes the
 * finished text to giftShareUri. The wire names and the tiles are fixed tables that share only the
 * channel enum, so a new channel has to be added to each by hand.
 */
#include "features/gift/gift_share.h"

#include "features/gift/gift_ui.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "models/wire_name_table.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/uri_component.h"
#include "utils/plan_duration_label.h"
#include "widgets/app_icons.h"

namespace quelvo {

namespace {

// A channel without a row here gets an empty wire name from giftShareWire, so a new enum member
// needs both a row and a larger table size.
constexpr WireNameTable<GiftShareChannel, 10> kGiftShareWires{{
    {GiftShareChannel::telegram, "telegram"},
    {GiftShareChannel::whatsapp, "whatsapp"},
    {GiftShareChannel::viber, "viber"},
    {GiftShareChannel::signal, "signal"},
    {GiftShareChannel::sms, "sms"},
    {GiftShareChannel::email, "email"},
    {GiftShareChannel::copyLink, "copy_link"},
    {GiftShareChannel::copyCode, "copy_code"},
    {GiftShareChannel::qr, "qr"},
    {GiftShareChannel::system, "system"},
}};

}  // namespace

std::string_view giftShareWire(GiftShareChannel channel) {
  return wireNameIn(kGiftShareWires, channel).value_or("");
}

const std::vector<GiftShareTile>& giftShareTiles() {
  // Built on the first call and shared from then on. Labels with the flag set hold translation
  // keys, not translated text, so a later language change does not make the list stale.
  static const std::vector<GiftShareTile> tiles = {
      {GiftShareChannel::telegram, "Telegram", false, Color::argb(0xFF2AABEE), app_icons::send},
      {GiftShareChannel::whatsapp, "WhatsApp", false, Color::argb(0xFF25D366), app_icons::chat},
      {GiftShareChannel::viber, "Viber", false, Color::argb(0xFF7360F2), app_icons::phoneInTalk},
      {GiftShareChannel::signal, "Signal", false, Color::argb(0xFF3A76F0), app_icons::chatAlt},
      {GiftShareChannel::email, "gift_ch_email", true, Color::argb(0xFFE07A5F), Icons::email},
      {GiftShareChannel::copyLink, "gift_ch_copy_link", true, gift_palette::accent,
       app_icons::link},
      {GiftShareChannel::copyCode, "gift_ch_copy_code", true, gift_palette::accent,
       app_icons::qrAlt},
      {GiftShareChannel::qr, "gift_ch_qr", true, gift_palette::violet, app_icons::qr},
      {GiftShareChannel::system, "gift_ch_more", true, Color::argb(0xFF5B6B8C), Icons::share},
  };
  return tiles;
}

std::string giftShareTextIn(const Gift& gift, std::string_view language, const std::string& term) {
  std::optional<std::string> found;
  if (auto it = gift.shareText.find(std::string(language)); it != gift.shareText.end()) {
    // With several texts and none in this language, no foreign one is picked: the translated
    // default is used instead.
    found = it->second;
  } else if (gift.shareText.size() == 1) {
    found = gift.shareText.begin()->second;
  }
  // A text of blanks counts as missing. An empty link is not appended, which would only leave a
  // trailing space.
  if (found && !trimText(*found).empty()) {
    if (!gift.link.empty() && found->find(gift.link) == std::string::npos)
      return *found + " " + gift.link;
    return *found;
  }
  return tr("gift_share_text", {{"term", term}, {"link", gift.link}});
}

std::string giftShareText(BuildContext& context, const Gift& gift) {
  std::string language = Translations::language();
  // "pt-BR" and "pt_BR" both become "pt", the form looked up in the gift's texts.
  if (const auto dash = language.find_first_of("-_"); dash != std::string::npos)
    language.resize(dash);
  return giftShareTextIn(gift, language,
                         planDurationLabel(context, static_cast<int>(gift.termMonths)));
}

std::optional<std::string> giftShareUri(GiftShareChannel channel, const std::string& link,
                                        const std::string& subject, const std::string& text) {
  const std::string t = encodeUriComponent(text);
  const ShareWebBases& web = EndpointConfig::current().shareWeb;
  switch (channel) {
    case GiftShareChannel::telegram:
      // The link travels in its own parameter, so it is taken out of the text to keep it from
      // showing twice.
      return web.telegram + "/share/url?url=" + encodeUriComponent(link) +
             "&text=" + encodeUriComponent(trimText(replaceAllText(text, link, "")));
    case GiftShareChannel::whatsapp:
      return web.whatsapp + "/?text=" + t;
    case GiftShareChannel::viber:
      return "viber://forward?text=" + t;
    case GiftShareChannel::sms:
      return "sms:?&body=" + t;
    case GiftShareChannel::email:
      return "mailto:?subject=" + encodeUriComponent(subject) + "&body=" + t;
    default:
      return std::nullopt;
  }
}

}  // namespace quelvo
