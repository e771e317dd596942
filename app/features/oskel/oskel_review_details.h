#pragma once
// The facts an action card shows under its title: the protocol of a protocol switch, the amount,
// currency, payment method, term and places of an order or service change, the names of a route
// configuration; read from the action's parameters so the user reviews what will be confirmed.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "widgets/element.h"

namespace quelvo {

struct OskelAction;

// One line: the field's key (its label is "oskel_field_" + key) and its value as shown.
using OskelReviewField = std::pair<std::string, std::string>;

// The fields of an action, in the order they are shown.
std::vector<OskelReviewField> oskelReviewFields(const nlohmann::json& parameters,
                                                const std::string& kind);
// The term and period as a translated duration ("12 months"); none without both.
std::optional<std::string> oskelReviewDuration(const nlohmann::json& parameters);
// The plural category of a count in a language, "zero" and "two" kept for Arabic only.
std::string oskelDurationCategory(const std::string& language, int64_t count);

// The card's texts. The protocol name is the display name of a protocol switch's protocol; title
// and description fall back to the protocol texts only when blank.
std::optional<std::string> oskelCardProtocolName(const OskelAction& action);
std::string oskelCardTitle(const OskelAction& action);
std::string oskelCardDescription(const OskelAction& action);
// "oskel_pay_with.<method>" for a known payment method, else "oskel_payment".
std::string oskelPayLabel(const OskelAction& action);

struct OskelReviewDetailsOptions {
  Key key;
  nlohmann::json parameters = nlohmann::json::object();
  std::string kind;
};
// The lines "<label>: <value>", nothing when there is nothing to show.
Widget OskelReviewDetails(OskelReviewDetailsOptions options);

}  // namespace quelvo
