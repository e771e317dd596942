#pragma once
// How a proposed fix reads: title, icon, one-line summary, body paragraphs, tested lines, the
// protocol's label and the purchase's price, all resolved in the interface language.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/autofix_records.h"
#include "widgets/text.h"

namespace quelvo {

using AutofixPlaceNamer = std::function<std::string(const AutofixPlace&)>;

bool _isKestrix(const AutofixSolution& solution);
// "signin", "extension", "app_location", "busy", "permission", "key" or "generic".
std::string _deviceReason(const AutofixSolution& solution);
std::string _kindTitle(const AutofixSolution& solution, const AutofixPlaceNamer& placeName);
IconData _kindIcon(AutofixKind kind);
std::string _kindShort(const AutofixSolution& solution);
std::vector<std::string> _kindBody(const AutofixSolution& solution,
                                   const AutofixPlaceNamer& placeName, bool fromRussia);
std::optional<std::string> _testedLabel(const std::string& fact, const AutofixSolution& solution,
                                        bool fromRussia);
// "KESTRIX", "Hysteria", "QuelvoVPN", a known protocol's label, else the name itself.
std::string autofixProtocolLabel(std::string_view backendName);
// The price in the interface locale's currency format; the raw text and code when it is none.
std::string _price(const AutofixPurchase& purchase);
// The same in a given locale ("de", "en_US").
std::string autofixPriceIn(const AutofixPurchase& purchase, std::string_view locale);

struct AutofixTextStyle {
  std::optional<Color> color;
  std::optional<double> height;
  std::optional<double> spacing;
  std::optional<FontWeight> w;
};
// The fixer's text style: Raleway, white and 1.35 high unless told otherwise.
TextStyle _t(double size, AutofixTextStyle style = {});

}  // namespace quelvo
