/*
 * Builds store product ids from a term and a quantity, and reads both back out of an id. The plain
 * builders accept any input, falling back to a month and capping the quantity at 20, while the
 * shared ones return an Error for what they do not support. The readers either match the id
 * against a pattern or rewrite it to a plain family and read the term from there. A new term or
 * tier therefore has to be added to the builders, the patterns and the readers together.
 */
#include "utils/store_product_mapping.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "foundation/app_id.h"
#include "foundation/regex.h"

namespace quelvo {

namespace {

const std::string& storeAppId() {
  static const std::string id = kAppId;
  return id;
}

std::string storeId(std::string_view suffix) { return storeAppId() + std::string(suffix); }

Regex storeRegex(const std::string& pattern) { return *Regex::compile(pattern); }

// Tier numbers run from 2 to 20, so "q1" and "q21" do not match: quantity 1 has only the shapes
// without a tier. The application id is escaped because a dot in it would otherwise match any
// character, and the anchors refuse extra text on either side.
const Regex& storeSharedSku() {
  static const Regex re = storeRegex(
      "^" + Regex::escape(storeAppId()) +
      "\\.shared\\.(purchase|sub|sub\\.trial|p\\.q([2-9]|1[0-9]|20)|sub\\.q([2-9]|1[0-9]|20))"
      "\\.(month|3months|6months|12months)$");
  return re;
}

// Narrower than storeSharedSku: just the ids that sharedVpnStoreProductId builds.
const Regex& storeSharedVpnSku() {
  static const Regex re = storeRegex("^" + Regex::escape(storeAppId()) +
                                     "\\.shared\\.purchase\\.(month|3months|6months|12months)$");
  return re;
}

Error storeArgumentError(const char* argument, const char* message, int value) {
  return Error{EINVAL, std::string("Invalid argument (") + argument + "): " + message + ": " +
                           std::to_string(value)};
}

// The text with the first match of `re` replaced.
std::string storeReplaceFirst(const std::string& text, const Regex& re, std::string_view by) {
  const auto m = re.match(text);
  if (!m) return text;
  return text.substr(0, m->start()) + std::string(by) + text.substr(m->end());
}

std::string storeReplaceFirst(const std::string& text, std::string_view what, std::string_view by) {
  const auto at = text.find(what);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + std::string(by) + text.substr(at + what.size());
}

std::optional<int> storeSmallNumber(const std::string& digits) {
  // Six digits fit an int, so stoi cannot throw out_of_range however long a digit run the id
  // holds.
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  return std::stoi(digits);
}

}  // namespace

std::string storeTermToken(int months) {
  switch (months) {
    case 3:
      return "3months";
    case 6:
      return "6months";
    case 12:
      return "12months";
    default:
      return "month";
  }
}

bool isSharedStoreProductId(std::string_view id) { return storeSharedSku().matches(id); }
bool isSharedVpnStoreProductId(std::string_view id) { return storeSharedVpnSku().matches(id); }

// Looks for the marker anywhere in the id and does not check the application id, unlike the two
// tests above. One-time tiers answer false.
bool isStoreSubscriptionTierId(std::string_view id) {
  return id.find(".subscription.qty") != std::string_view::npos ||
         id.find(".shared.sub.q") != std::string_view::npos;
}

bool isStoreTrialProductId(std::string_view id) {
  return id.find(".subscription.trial.") != std::string_view::npos ||
         id.find(".shared.sub.trial.") != std::string_view::npos;
}

std::string storeProductIdForQuantity(int months, int quantity) {
  const std::string term = storeTermToken(months);
  // Zero and negative quantities share the untiered id with 1, and 25 becomes "qty20".
  if (quantity > 1)
    return storeId(".subscription.qty" + std::to_string(std::min(quantity, 20)) + "." + term);
  return storeId(".subscription." + term);
}

std::string storeOneTimeProductId(int months, bool googlePlay, int quantity) {
  const std::string term = storeTermToken(months);
  // Without googlePlay a quantity of 3 gives the same id as 1, so the id alone does not tell the
  // count.
  if (googlePlay && quantity > 1)
    return storeId(".purchase.qty" + std::to_string(std::min(quantity, 20)) + "." + term);
  return storeId(".purchase." + term);
}

Result<std::string> _sharedTerm(int months) {
  // Tested before the token is made, because storeTermToken would turn an unsupported 2 into
  // "month" and so name a one-month product.
  if (months == 1 || months == 3 || months == 6 || months == 12) return storeTermToken(months);
  return storeArgumentError("months", "Unsupported Shared period", months);
}

Result<int> _sharedQuantity(int quantity) {
  if (quantity >= 1 && quantity <= 20) return quantity;
  return storeArgumentError("quantity", "Shared quantity must be 1..20", quantity);
}

Result<std::string> sharedVpnStoreProductId(int months) {
  auto term = _sharedTerm(months);
  if (!term) return term.error();
  return storeId(".shared.purchase." + *term);
}

Result<std::string> sharedSubscriptionProductId(int months, int quantity) {
  // The quantity is checked first, so when both arguments are wrong the error names "quantity".
  const auto q = _sharedQuantity(quantity);
  if (!q) return q.error();
  auto term = _sharedTerm(months);
  if (!term) return term.error();
  // A "q1" id would not pass isSharedStoreProductId, so quantity 1 takes the shape without a tier.
  if (*q == 1) return storeId(".shared.sub." + *term);
  return storeId(".shared.sub.q" + std::to_string(*q) + "." + *term);
}

Result<std::string> sharedTrialProductId(int months) {
  auto term = _sharedTerm(months);
  if (!term) return term.error();
  return storeId(".shared.sub.trial." + *term);
}

Result<std::string> sharedOneTimeProductId(int months, bool googlePlay, int quantity) {
  const auto q = _sharedQuantity(quantity);
  if (!q) return q.error();
  if (!googlePlay && *q > 1) {
    return storeArgumentError("quantity", "Apple Shared consumable packages have no approved SKU",
                              *q);
  }
  // Quantity 1 is the same product id for both stores. Only Google Play quantities of 2 to 20 get
  // past this line.
  if (*q == 1) return sharedVpnStoreProductId(months);
  auto term = _sharedTerm(months);
  if (!term) return term.error();
  return storeId(".shared.p.q" + std::to_string(*q) + "." + *term);
}

// Folds the shared, trial and tiered shapes into plain ".subscription." or ".purchase." ones, so
// that the term follows directly. A step that finds nothing leaves the id as it is.
int storeProductDurationMonths(std::string_view productId) {
  static const Regex sharedSubTier = storeRegex("\\.shared\\.sub\\.q\\d+\\.");
  static const Regex sharedOneTimeTier = storeRegex("\\.shared\\.p\\.q\\d+\\.");
  static const Regex subscriptionTier = storeRegex("\\.subscription\\.qty\\d+\\.");
  static const Regex oneTimeTier = storeRegex("\\.purchase\\.qty\\d+\\.");
  static const Regex months = storeRegex("(\\d+)months?");
  std::string id(productId);
  id = storeReplaceFirst(id, ".shared.sub.trial.", ".subscription.");
  // Must run before the plain ".shared.sub." step, which would leave ".subscription.q5.month": no
  // later step folds that, and the one-month test below would miss it and give 0.
  id = storeReplaceFirst(id, sharedSubTier, ".subscription.");
  id = storeReplaceFirst(id, ".shared.sub.", ".subscription.");
  id = storeReplaceFirst(id, sharedOneTimeTier, ".purchase.");
  id = storeReplaceFirst(id, ".shared.purchase.", ".purchase.");
  id = storeReplaceFirst(id, ".subscription.trial.", ".subscription.");
  // Dropping the tier matters for the one-month term: ".subscription.qty5.month" becomes
  // ".subscription.month", which the test below knows.
  id = storeReplaceFirst(id, subscriptionTier, ".subscription.");
  id = storeReplaceFirst(id, oneTimeTier, ".purchase.");
  // The digits must touch the word: "12months" gives 12, while a bare "month" has none and goes on
  // to the tests below. More than six digits count as unreadable and give 0.
  if (const auto m = months.match(id)) {
    if (const auto n = storeSmallNumber(m->group(1))) return *n;
    return 0;
  }
  // "12m" lacks the word the pattern looks for, so it needs its own test.
  if (id.ends_with(".subscription.12m")) return 12;
  if (id.find("subscription.month") != std::string::npos ||
      id.find("purchase.month") != std::string::npos)
    return 1;
  return 0;
}

int storeProductQuantity(std::string_view productId) {
  static const Regex subscriptionTier = storeRegex("\\.subscription\\.qty(\\d+)\\.");
  static const Regex sharedTier = storeRegex("\\.shared\\.(?:sub|p)\\.q(\\d+)\\.");
  auto m = subscriptionTier.match(productId);
  if (!m) m = sharedTier.match(productId);
  if (!m) return 1;
  const auto n = storeSmallNumber(m->group(1));
  // A number outside 2..20, or one too long to read, counts as quantity 1, in line with the tiers
  // the builders write.
  return n && *n >= 2 && *n <= 20 ? *n : 1;
}

}  // namespace quelvo
