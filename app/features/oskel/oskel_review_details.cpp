/*
 * Turns an action's parameters into the texts its card shows. oskelReviewFields chooses the keys
 * by the action's kind and passes their values through small readers, which answer none for a
 * missing or unsuitable value, so that its line is left out. OskelReviewDetails then draws one
 * line per field, using the field key both for the translated label and for the widget key. The
 * title, description and pay label are read from the same action with the same protocol and
 * payment readers. Nothing is kept between calls, so a change of language shows the next time the
 * texts are built.
 */
#include "features/oskel/oskel_review_details.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "features/oskel/oskel_models.h"
#include "foundation/json_util.h"
#include "localization/locale_format.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "models/vpn_protocol_type.h"
#include "utils/whole_decimal.h"
#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// The order of the keys in these two lists is the order of the lines on the card.
constexpr std::array<const char*, 4> kOskelReviewRouteKeys = {"preset_name", "destination_name",
                                                              "entry_name", "others_name"};
constexpr std::array<const char*, 6> kOskelReviewOrderKeys = {
    "amount", "currency", "payment_method", "label", "current_location", "destination"};

// Texts as they are, integers in digits, reals in their shortest round-trip form ("5.0").
std::optional<std::string> oskelReviewValue(const nlohmann::json* value) {
  if (!value) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number_integer() || value->is_number_unsigned() || value->is_number_float())
    return value->dump();
  // Booleans, JSON null, arrays and objects have no readable form here, so their line is dropped.
  return std::nullopt;
}

std::optional<int64_t> oskelReviewTerm(const nlohmann::json* term) {
  if (!term) return std::nullopt;
  if (term->is_number_integer()) return term->get<int64_t>();
  if (term->is_number_unsigned()) return static_cast<int64_t>(term->get<uint64_t>());
  if (!term->is_string()) return std::nullopt;
  return wholeDecimal<int64_t>(trimText(term->get<std::string>()));
}

std::optional<std::string> oskelReviewUnit(const nlohmann::json* period) {
  if (!period || !period->is_string()) return std::nullopt;
  std::string text = trimText(period->get<std::string>());
  text = lowerAscii(text);
  // Singular and plural both lead to the singular, which the translation keys use: " Months " is
  // trimmed and lowered to "months", matches "month" plus "s", and returns "month".
  for (const char* unit : {"day", "week", "month", "year"})
    if (text == unit || text == std::string(unit) + "s") return std::string(unit);
  return std::nullopt;
}

// Matches the numbers 0 and 0.0, but not the text "0", an absent member or null.
bool oskelReviewIsZero(const nlohmann::json* value) {
  return value && value->is_number() && value->get<double>() == 0;
}

}  // namespace

std::string oskelDurationCategory(const std::string& language, int64_t count) {
  const std::string category = pluralCategory(language, static_cast<double>(count));
  // Outside Arabic, a count of 2 that a language puts in "two" is looked up as "other"; "one",
  // "few" and "many" pass unchanged. Translation keys for durations must follow this rule.
  if ((category == "zero" || category == "two") && language != "ar") return "other";
  return category;
}

std::optional<std::string> oskelReviewDuration(const nlohmann::json& parameters) {
  const std::optional<int64_t> term = oskelReviewTerm(jsonMember(parameters, "term"));
  const std::optional<std::string> unit = oskelReviewUnit(jsonMember(parameters, "period"));
  // A zero or negative term counts as no duration. With term 12 and period "months" in English,
  // the key becomes "oskel_duration.month.other" with the count "12".
  if (!term || *term <= 0 || !unit) return std::nullopt;
  const std::string language = Translations::language();
  return tr("oskel_duration." + *unit + "." + oskelDurationCategory(language, *term),
            {{"count", std::to_string(*term)}});
}

std::vector<OskelReviewField> oskelReviewFields(const nlohmann::json& parameters,
                                                const std::string& kind) {
  std::vector<OskelReviewField> fields;
  // A protocol switch returns here with at most one field, so no amount, route or duration is
  // shown for it. An unknown protocol gives an empty list.
  if (kind == "app_set_protocol") {
    const nlohmann::json* protocol = jsonMember(parameters, "protocol");
    if (const auto type = protocol ? oskelProtocolParameter(*protocol) : std::nullopt)
      fields.emplace_back("protocol", std::string(displayLabel(*type)));
    return fields;
  }
  const bool routes = kind == "routes_configure";
  // Adds one field if its value can be shown. The payment method is the exception to showing
  // values as they stand: it appears as a translated name, and an unknown method is left out
  // instead of being shown raw.
  const auto keep = [&](const char* key) {
    const nlohmann::json* value = jsonMember(parameters, key);
    if (std::string_view(key) == "payment_method") {
      if (const auto method = value ? oskelPaymentMethod(*value) : std::nullopt)
        fields.emplace_back(key, tr("oskel_payment_method." + *method));
      return;
    }
    if (const auto text = oskelReviewValue(value)) fields.emplace_back(key, *text);
  };
  if (routes)
    for (const char* key : kOskelReviewRouteKeys) keep(key);
  else
    for (const char* key : kOskelReviewOrderKeys) keep(key);
  // Applies to routes and orders alike, and comes after the listed keys.
  if (const auto duration = oskelReviewDuration(parameters))
    fields.emplace_back("duration", *duration);
  const nlohmann::json* amountKind = jsonMember(parameters, "amount_kind");
  if (kind == "service_change_location" && amountKind && amountKind->is_string() &&
      amountKind->get<std::string>() == "renewal_period_price") {
    // The amount is relabelled as the renewal price and moves behind the duration. With amount
    // 5.0, currency "USD" and charge_now 0, the lines become currency "USD", renewal_amount "5.0",
    // charge_now "0".
    const auto amount = std::find_if(fields.begin(), fields.end(),
                                     [](const OskelReviewField& f) { return f.first == "amount"; });
    if (amount != fields.end()) {
      // Copied before the erase, which invalidates the iterator.
      const std::string value = amount->second;
      fields.erase(amount);
      fields.emplace_back("renewal_amount", value);
    }
    // Checked even when there was no amount. A charge_now other than zero adds no line.
    if (oskelReviewIsZero(jsonMember(parameters, "charge_now")))
      fields.emplace_back("charge_now", "0");
  }
  return fields;
}

std::optional<std::string> oskelCardProtocolName(const OskelAction& action) {
  if (action.kind != "app_set_protocol") return std::nullopt;
  const nlohmann::json* protocol = jsonMember(action.parameters, "protocol");
  // None for an unknown protocol as well, in which case the title and description below stay as
  // sent, even if blank.
  if (const auto type = protocol ? oskelProtocolParameter(*protocol) : std::nullopt)
    return std::string(displayLabel(*type));
  return std::nullopt;
}

std::string oskelCardTitle(const OskelAction& action) {
  const auto protocol = oskelCardProtocolName(action);
  // Trimming serves the blank test alone; a title with text is returned with its spaces intact.
  if (protocol && trimText(action.title).empty())
    return tr("oskel_set_protocol_title", {{"protocol", *protocol}});
  return action.title;
}

std::string oskelCardDescription(const OskelAction& action) {
  const auto protocol = oskelCardProtocolName(action);
  if (protocol && trimText(action.description).empty())
    return tr("oskel_set_protocol_description", {{"protocol", *protocol}});
  return action.description;
}

std::string oskelPayLabel(const OskelAction& action) {
  const nlohmann::json* method = jsonMember(action.parameters, "payment_method");
  // The method passes through the reader first, so a value it does not know never becomes part of
  // a translation key.
  if (const auto known = method ? oskelPaymentMethod(*method) : std::nullopt)
    return tr("oskel_pay_with." + *known);
  return tr("oskel_payment");
}

Widget OskelReviewDetails(OskelReviewDetailsOptions options) {
  const std::vector<OskelReviewField> fields = oskelReviewFields(options.parameters, options.kind);
  // The empty box carries the caller's key, so the widget can be found under the same key with or
  // without lines.
  if (fields.empty()) return SizedBox({.key = options.key, .width = 0, .height = 0});
  Widgets lines;
  for (const auto& [key, value] : fields)
    lines.push_back(Text(tr("oskel_field_" + key) + ": " + value,
                         {.key = Key("oskel-review-" + key),
                          .style = {.size = 13, .color = Color::rgb(0xC9D0E2)},
                          .selectable = true}));
  return Column(std::move(lines), {.key = options.key,
                                   .crossAxisAlignment = CrossAxisAlignment::start,
                                   .mainAxisSize = MainAxisSize::min,
                                   .spacing = 2});
}

}  // namespace quelvo
