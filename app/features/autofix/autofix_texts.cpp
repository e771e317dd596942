/*
 * Turns a proposed fix into the words and icon shown for it. The solution's kind selects the
 * title, icon, short name and body, while its reason and tested facts choose between variants of
 * the same text. Place names come from a callback supplied by the caller, and translations are
 * looked up by keys that are partly assembled here, so renaming a suffix also means renaming
 * translations. Nothing is stored between calls; results follow from the arguments and the current
 * language.
 */
#include "features/autofix/autofix_texts.h"

#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "widgets/app_icons.h"

namespace quelvo {

namespace {

// Calling an empty std::function throws, so the callback is checked along with the place. Either
// one missing gives an empty name, which still goes into the sentence as its argument.
std::string autofixTextsPlace(const std::optional<AutofixPlace>& place,
                              const AutofixPlaceNamer& placeName) {
  if (!place || !placeName) return {};
  return placeName(*place);
}

bool autofixTextsHasFact(const AutofixSolution& solution, std::string_view fact) {
  for (const auto& f : solution.tested) {
    if (f == fact) return true;
  }
  return false;
}

}  // namespace

// The kind counts as well as the name: a changeIp solution carrying this protocol name does not
// qualify.
bool _isKestrix(const AutofixSolution& solution) {
  return solution.kind == AutofixKind::protocol && solution.protocol == "quelvo-kestrix";
}

// The word becomes the end of two translation keys, one for the title and one for the body.
// deviceBusy, for example, leads to "autofix_kind_device_busy" and "autofix_body_device_busy", so
// a new word needs both texts.
std::string _deviceReason(const AutofixSolution& solution) {
  switch (solution.reason) {
    case AutofixReason::deviceSignin:
      return "signin";
    case AutofixReason::deviceExtension:
      return "extension";
    case AutofixReason::deviceAppLocation:
      return "app_location";
    case AutofixReason::deviceBusy:
      return "busy";
    case AutofixReason::devicePermission:
      return "permission";
    case AutofixReason::deviceKey:
      return "key";
    default:
      return "generic";
  }
}

std::string _kindTitle(const AutofixSolution& s, const AutofixPlaceNamer& placeName) {
  switch (s.kind) {
    case AutofixKind::protocol:
      // Tested before the Kestrix name, as in _kindBody, so a verification of that protocol gets a
      // title and body that belong together.
      if (s.reason == AutofixReason::verifyConnection) return tr("autofix_verify_title");
      if (_isKestrix(s)) return tr("autofix_kind_protocol_kestrix");
      return trArgs("autofix_kind_protocol", {autofixProtocolLabel(s.protocol)});
    case AutofixKind::changeIp:
      return tr("autofix_kind_change_ip");
    case AutofixKind::changeLocation:
      return trArgs("autofix_kind_change_location", {autofixTextsPlace(s.target, placeName)});
    case AutofixKind::redeploy:
      return tr("autofix_kind_redeploy");
    case AutofixKind::splitExisting:
      return trArgs("autofix_kind_split_existing", {autofixTextsPlace(s.entry, placeName)});
    case AutofixKind::splitBuy:
      return tr("autofix_kind_split_buy");
    case AutofixKind::splitTrial:
      return tr("pe_autofix_title");
    case AutofixKind::device:
      return tr("autofix_kind_device_" + _deviceReason(s));
    // Leaves the switch for the shared fallback title. With no default label, compilers that check
    // enum switches can point out a kind added later.
    case AutofixKind::none:
      break;
  }
  return tr("autofix_no_solution_title");
}

namespace {

// A solution kind's glyph and short name; none has the support glyph and no name.
struct AutofixKindFace {
  IconData icon;
  const char* shortKey = nullptr;
};

// Keeps icon and short name side by side so that _kindIcon and _kindShort agree on each kind. The
// three split kinds share one icon and differ only in name.
AutofixKindFace autofixKindFace(AutofixKind kind) {
  switch (kind) {
    case AutofixKind::protocol:
      return {app_icons::swap, "autofix_short_kind_protocol"};
    case AutofixKind::changeIp:
      return {app_icons::autorenew, "autofix_short_kind_change_ip"};
    case AutofixKind::changeLocation:
      return {app_icons::place, "autofix_short_kind_change_location"};
    case AutofixKind::redeploy:
      return {app_icons::rebuild, "autofix_short_kind_redeploy"};
    case AutofixKind::splitExisting:
      return {app_icons::altRoute, "autofix_short_kind_split_existing"};
    case AutofixKind::splitBuy:
      return {app_icons::altRoute, "autofix_short_kind_split_buy"};
    case AutofixKind::splitTrial:
      return {app_icons::altRoute, "pe_autofix_short"};
    case AutofixKind::device:
      return {app_icons::device, "autofix_short_kind_device"};
    case AutofixKind::none:
      break;
  }
  // Only the icon is given, so shortKey keeps its nullptr default, which _kindShort turns into an
  // empty string.
  return {app_icons::support};
}

}  // namespace

IconData _kindIcon(AutofixKind kind) { return autofixKindFace(kind).icon; }

std::string _kindShort(const AutofixSolution& s) {
  const char* key = autofixKindFace(s.kind).shortKey;
  return key ? tr(key) : std::string();
}

// Each string is one paragraph. Combinations of kind and reason with their own wording return
// early, and the switch then handles what depends on the kind alone.
std::vector<std::string> _kindBody(const AutofixSolution& s, const AutofixPlaceNamer& placeName,
                                   bool fromRussia) {
  const bool filtered = s.reason == AutofixReason::kestrixFiltered;
  // Used only by the location texts. A kestrixFiltered location change from Russia without
  // "internet_ok" ends up at "autofix_body_change_location_kestrix_ru_nosites".
  const std::string suffix = autofixTextsHasFact(s, "internet_ok") ? "" : "_nosites";
  // Affects only splitExisting and splitBuy: foreignThrottled gets the fuller key, any other
  // reason the "_plain" one.
  const bool plain = s.reason != AutofixReason::foreignThrottled;
  const std::string target = autofixTextsPlace(s.target, placeName);
  if (s.kind == AutofixKind::protocol && s.reason == AutofixReason::verifyConnection)
    return {tr("autofix_verify_text")};
  if (_isKestrix(s)) return {tr("autofix_body_protocol_kestrix")};
  // The filtered reason alters the text only for an IP or location change; other kinds carrying it
  // go on to the switch.
  if (s.kind == AutofixKind::changeIp && filtered) {
    return {
        tr(fromRussia ? "autofix_body_change_ip_kestrix_ru" : "autofix_body_change_ip_kestrix")};
  }
  if (s.kind == AutofixKind::changeLocation && filtered) {
    const std::string key = fromRussia ? "autofix_body_change_location_kestrix_ru"
                                       : "autofix_body_change_location_kestrix";
    return {trArgs(key + suffix, {target})};
  }
  switch (s.kind) {
    case AutofixKind::protocol:
      return {trArgs("autofix_body_protocol", {autofixProtocolLabel(s.protocol)})};
    case AutofixKind::changeIp:
      return {tr("autofix_body_change_ip")};
    case AutofixKind::changeLocation:
      return {trArgs("autofix_body_change_location" + suffix, {target})};
    case AutofixKind::redeploy:
      return {tr("autofix_body_redeploy")};
    case AutofixKind::splitExisting:
      return {
          trArgs(plain ? "autofix_body_split_existing_plain" : "autofix_body_split_existing",
                 {autofixTextsPlace(s.entry, placeName), autofixTextsPlace(s.exit, placeName)})};
    case AutofixKind::splitBuy:
      return {tr(plain ? "autofix_body_split_buy_plain" : "autofix_body_split_buy"),
              tr("autofix_body_split_buy_how")};
    case AutofixKind::splitTrial:
      return {tr("pe_autofix_body_1"), tr("pe_autofix_body_2")};
    case AutofixKind::device:
      return {tr("autofix_body_device_" + _deviceReason(s))};
    case AutofixKind::none:
      break;
  }
  return {tr("autofix_no_solution_text")};
}

// A fact name not known here gives no label, so its raw name is not passed off as a translated
// line.
std::optional<std::string> _testedLabel(const std::string& fact, const AutofixSolution& s,
                                        bool fromRussia) {
  if (fact == "russia_open")
    return tr(fromRussia ? "autofix_tested_russia_open_ru" : "autofix_tested_russia_open");
  if (fact == "home_entry_ok") return tr("autofix_tested_home_entry_ok");
  if (fact == "internet_ok") return tr("autofix_tested_internet_ok");
  if (fact == "device_protocol_ok") return tr("autofix_tested_device_protocol_ok");
  if (fact == "node_ok") return tr("autofix_tested_node_ok");
  if (fact == "server_reachable") return tr("autofix_tested_server_reachable");
  // From here on the fact is "rtt", the only one whose text can contain a measurement.
  if (fact != "rtt") return std::nullopt;
  // The first place with a measured time wins, in this order. With no time on the target, 48 on
  // the entry and 90 on the exit, the line shows 48; with none at all, the text without a number
  // is used.
  for (const auto* place : {&s.target, &s.entry, &s.exit}) {
    if (*place && (*place)->rttMs) {
      return trArgs("autofix_tested_rtt_ms", {std::to_string(*(*place)->rttMs)});
    }
  }
  return tr("autofix_tested_rtt");
}

std::string autofixProtocolLabel(std::string_view name) {
  // These names are matched before the factory is asked, so their labels win even where the
  // factory knows the name too.
  if (name == "quelvo-kestrix") return "KESTRIX";
  if (name == "hysteria") return "Hysteria";
  if (name == "quelvo") return "QuelvoVPN";
  if (auto type = VPNProtocolFactory::typeFromBackendName(name))
    return std::string(displayLabel(*type));
  return std::string(name);
}

std::string autofixPriceIn(const AutofixPurchase& purchase, std::string_view locale) {
  // Trimming removes the space left over when the price or the currency is empty.
  const auto raw = [&] { return trimText(purchase.price + " " + purchase.currency); };
  const std::optional<double> amount = purchase.amount();
  if (!amount) return raw();
  // The USD default applies to formatting only. If formatting fails, raw() still shows the price
  // without a currency.
  const std::string code = purchase.currency.empty() ? std::string("USD") : purchase.currency;
  if (auto formatted = formatCurrency(*amount, code, locale)) return *formatted;
  return raw();
}

std::string _price(const AutofixPurchase& purchase) {
  const LocaleTag tag = Translations::locale();
  std::string locale = tag.languageCode;
  // The underscore is added only with a country, so a bare language stays "de" and not "de_".
  if (!tag.countryCode.empty()) locale += "_" + tag.countryCode;
  return autofixPriceIn(purchase, locale);
}

// Colour and height get defaults here, while spacing and weight are set only when given and
// otherwise keep TextStyle's own. The test is for presence, so an explicit spacing of 0 is
// applied.
TextStyle _t(double size, AutofixTextStyle style) {
  TextStyle out;
  out.family = "Raleway";
  out.size = size;
  out.color = style.color.value_or(Colors::white);
  out.height = style.height.value_or(1.35);
  if (style.spacing) out.letterSpacing = style.spacing;
  if (style.w) out.weight = style.w;
  return out;
}

}  // namespace quelvo
