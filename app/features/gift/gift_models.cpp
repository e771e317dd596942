/*
 * Reads the backend's JSON answers into gift structs. The gift_json readers turn a missing, null
 * or unreadable value into a default, and the fromJson methods build on them, so one bad field
 * does not spoil the rest. Gift and GiftCard share one reader for the text and design of the card.
 * Two small helpers at the end check for a running store subscription and put promo codes into one
 * form.
 */
#include "features/gift/gift_models.h"

#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "localization/locale_format.h"
#include "models/lenient_text.h"

namespace quelvo {
namespace {

const nlohmann::json* giftMember(const nlohmann::json& object, const char* key) {
  return jsonMember(object, key);
}

bool giftTrue(const nlohmann::json* value) {
  // Only a JSON true counts; the string "true" and the number 1 read as false.
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

}  // namespace

namespace gift_json {

std::string str(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return {};
  return jsonTextForm(*value);
}

int64_t integer(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return 0;
  // JSON integers are converted directly; everything else, fractional numbers included, goes
  // through the text parser below.
  if (value->is_number_integer() || value->is_number_unsigned())
    return jsonInteger(*value).value_or(0);
  const std::string text = trimText(jsonTextForm(*value));
  if (text.empty()) return 0;
  std::size_t at = 0;
  bool negative = false;
  // The sign is taken off here and put back at the end, so the digit check sees only digits and a
  // second sign is refused.
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    at = 1;
  }
  int base = 10;
  // Needs a character after the zero, so "0" stays decimal. "0x1F" is read in base 16 and gives
  // 31.
  if (text.size() > at + 1 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  // A lone sign or a bare "0x" has no digits left and reads as 0.
  if (at >= text.size()) return 0;
  // strtoll stops quietly at the first character it cannot use and would read "12ab" as 12.
  // Checking every character first makes such text 0.
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = (c >= '0' && c <= '9') ||
                       (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return 0;
  }
  // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would spoil
  // a good number.
  errno = 0;
  const long long parsed = std::strtoll(text.c_str() + at, nullptr, base);
  // On overflow strtoll returns the largest value, which would pass for a real number; 0 is given
  // instead. As parsed is never negative, negating it cannot overflow.
  if (errno == ERANGE) return 0;
  return negative ? -parsed : parsed;
}

double real(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return 0;
  if (value->is_number()) return jsonNumber(*value).value_or(0);
  // The text is wrapped as a JSON string again so that jsonNumber does the parsing for strings as
  // well.
  return jsonNumber(nlohmann::json(jsonTextForm(*value))).value_or(0);
}

std::optional<GiftTime> date(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  const std::string text = trimText(jsonTextForm(*value));
  if (text.empty()) return std::nullopt;
  if (auto parsed = parseLenientDate(text)) return parsed->time;
  return std::nullopt;
}

std::string design(const nlohmann::json* value) {
  if (value != nullptr && value->is_string()) {
    const std::string& d = value->get_ref<const std::string&>();
    // Case counts, so "Party" becomes "jelly". A new design has to be added here as well as to the
    // table of looks, or it is replaced before it gets there.
    if (d == "jelly" || d == "party" || d == "winter" || d == "heart") return d;
  }
  return "jelly";
}

}  // namespace gift_json

std::optional<GiftRecurring> GiftRecurring::fromJson(const nlohmann::json* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  GiftRecurring r;
  r.provider = gift_json::str(giftMember(*value, "provider"));
  r.status = gift_json::str(giftMember(*value, "status"));
  // Without both values the gift is treated as having no recurring part at all, so a present
  // GiftRecurring has both filled in.
  if (r.provider.empty() || r.status.empty()) return std::nullopt;
  r.periodsPaid = gift_json::integer(giftMember(*value, "periods_paid"));
  r.cancelable = giftTrue(giftMember(*value, "cancelable"));
  r.manageUrl = gift_json::str(giftMember(*value, "manage_url"));
  return r;
}

namespace {

// What the card says, as a gift and a card to redeem both carry it; the language defaults to
// English.
template <class Card>
void giftReadCardFace(Card& card, const nlohmann::json& object) {
  card.recipientName = gift_json::str(giftMember(object, "recipient_name"));
  card.message = gift_json::str(giftMember(object, "message"));
  card.senderName = gift_json::str(giftMember(object, "sender_name"));
  card.lang = gift_json::str(giftMember(object, "lang"));
  // An empty language is replaced too, because str gives "" for a missing key and would overwrite
  // the field's default.
  if (card.lang.empty()) card.lang = "en";
  card.design = gift_json::design(giftMember(object, "design"));
}

}  // namespace

std::optional<GiftDelivery> GiftDelivery::fromJson(const nlohmann::json* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  GiftDelivery d;
  d.email = gift_json::str(giftMember(*value, "email"));
  d.copyToMe = giftTrue(giftMember(*value, "copy_to_me"));
  d.sendAt = gift_json::date(giftMember(*value, "send_at"));
  d.sentAt = gift_json::date(giftMember(*value, "sent_at"));
  d.status = gift_json::str(giftMember(*value, "status"));
  return d;
}

Gift Gift::fromJson(const nlohmann::json& input) {
  const nlohmann::json& object = withinJsonDepth(input);
  Gift g;
  // Anything but an object gives a gift with its defaults: id 0, billing "once", design "jelly".
  if (!object.is_object()) return g;
  const nlohmann::json* id = giftMember(object, "id");
  // The second key is tried only when "id" is missing or null; an "id" that is present but
  // unreadable gives 0 without a second try.
  if (id == nullptr || id->is_null()) id = giftMember(object, "gift_id");
  g.id = gift_json::integer(id);
  // Any other billing value leaves the default "once".
  if (gift_json::str(giftMember(object, "billing")) == "subscription") g.billing = "subscription";
  g.recurring = GiftRecurring::fromJson(giftMember(object, "recurring"));
  g.status = gift_json::str(giftMember(object, "status"));
  g.termMonths = gift_json::integer(giftMember(object, "term_months"));
  g.paymentMethod = gift_json::str(giftMember(object, "payment_method"));
  giftReadCardFace(g, object);
  g.code = gift_json::str(giftMember(object, "code"));
  g.link = gift_json::str(giftMember(object, "link"));
  g.createdAt = gift_json::date(giftMember(object, "created_at"));
  g.paidAt = gift_json::date(giftMember(object, "paid_at"));
  g.expiresAt = gift_json::date(giftMember(object, "expires_at"));
  g.delivery = GiftDelivery::fromJson(giftMember(object, "delivery"));
  g.activatedAt = gift_json::date(giftMember(object, "activated_at"));
  g.recipientMasked = gift_json::str(giftMember(object, "recipient_masked"));
  g.refundable = giftTrue(giftMember(object, "refundable"));
  if (const nlohmann::json* share = giftMember(object, "share_text"); share && share->is_object()) {
    for (const auto& [lang, text] : share->items()) {
      // A null text becomes "" here and is dropped below together with blank ones, so each entry
      // in shareText has something to show.
      const std::string trimmed = trimText(text.is_null() ? std::string() : jsonTextForm(text));
      if (!trimmed.empty()) g.shareText[lang] = trimmed;
    }
  }
  return g;
}

GiftCreated GiftCreated::fromJson(const nlohmann::json& object) {
  if (!object.is_object()) return {};
  return {gift_json::integer(giftMember(object, "gift_id")),
          gift_json::str(giftMember(object, "payment_url"))};
}

GiftCard GiftCard::fromJson(const nlohmann::json& object) {
  GiftCard c;
  if (!object.is_object()) return c;
  c.termMonths = gift_json::integer(giftMember(object, "term_months"));
  c.state = gift_json::str(giftMember(object, "state"));
  // A missing or empty state counts as available, like the field's default.
  if (c.state.empty()) c.state = "available";
  giftReadCardFace(c, object);
  c.expiresAt = gift_json::date(giftMember(object, "expires_at"));
  // An absent key leaves canActivate without a value, which callers can tell apart from false. A
  // key that is present but not a JSON true gives false.
  if (const nlohmann::json* can = giftMember(object, "can_activate")) c.canActivate = giftTrue(can);
  // The check for null keeps reason without a value; str would turn null into an empty text that
  // counts as present.
  if (const nlohmann::json* reason = giftMember(object, "reason"); reason && !reason->is_null())
    c.reason = jsonTextForm(*reason);
  c.ownGift = giftTrue(giftMember(object, "own_gift"));
  return c;
}

GiftRedeemed GiftRedeemed::fromJson(const nlohmann::json& object) {
  if (!object.is_object()) return {};
  std::string serviceId = gift_json::str(giftMember(object, "service_id"));
  // A service id of "0" means no VPN, so it is emptied to match a missing one.
  if (serviceId == "0") serviceId.clear();
  return {gift_json::integer(giftMember(object, "term_months")),
          gift_json::date(giftMember(object, "paid_until")), std::move(serviceId)};
}

bool giftStoreSubscriptionTaken(const std::vector<Gift>& gifts, const std::string& provider) {
  for (const Gift& gift : gifts) {
    // Canceled and ended subscriptions do not count, nor do gifts without a recurring part. The
    // provider must match exactly.
    if (gift.recurring && gift.recurring->provider == provider &&
        (gift.recurring->status == "active" || gift.recurring->status == "pending"))
      return true;
  }
  return false;
}

// Unlike a gift code, a promo code keeps its inner blanks and dashes: " ab-12 " becomes "AB-12".
std::string giftPromoCode(std::string_view text) { return upperCaseCode(trimText(text)); }

}  // namespace quelvo
