#pragma once
// The promo code input of every gateway checkout. A typed, offered or linked code is quoted for the
// owner's cart through the owner's callback, shown as a chip once quoted, quoted again when the
// cart changes, kept for a retry after a passing refusal and dropped after a final one. Only the
// owner's callbacks reach the backend; answers count only while they still own the field.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/promo_quote.h"
#include "services/my_api/data_or_failure.h"
#include "widgets/basic.h"
#include "widgets/checkout/promo_block_notice.h"

namespace quelvo {

// The outcome of one quote attempt. Owners report it without the code (a code never reaches an
// event).
struct PromoApplyEvent {
  std::string code;
  std::string cartKey;
  std::string kind;    // "manual", "chip", "link", or the remembered kind of a re-quote
  std::string source;  // "button", "done", "chip", "link", "requote", "retry"
  bool ok = false;
  std::optional<std::string> reason;
};

// Lets the owner apply a chip through the attached field and follow its busy flag.
class PromoCodeFieldController : public ChangeNotifier {
 public:
  ValueNotifier<bool> busy{false};
  // False without an attached field, or when the field refused (locked, busy, blank code).
  bool applyChip(const std::string& code) { return _apply ? _apply(code) : false; }

  // The field's own entry (set while it is attached).
  std::function<bool(const std::string&)> _apply;
  const void* _owner = nullptr;
};

using PromoQuoteRequest = std::function<Task<DataOrFailure<PromoQuote>>(std::string code)>;
using PromoOffersLoad = std::function<Task<std::optional<std::vector<nlohmann::json>>>()>;

struct PromoCodeFieldOptions {
  Key key;
  std::string code;
  std::string cartKey;
  std::optional<PromoQuote> quote;
  std::function<void(const std::string&)> onCodeChanged;
  std::function<void(const std::optional<PromoQuote>&)> onQuote;
  PromoQuoteRequest requestQuote;
  PromoOffersLoad loadOffers;
  bool locked = false;
  std::function<bool()> isCurrent;  // none: always current
  bool autoApply = false;
  bool hideOffers = false;
  bool renews = true;  // false for a one-time purchase: its quote's next payment is not shown
  Borrowed<PromoCodeFieldController> controller;
  std::function<void(const std::vector<nlohmann::json>&)> onOffers;
  std::function<void(const PromoApplyEvent&)> onApplied;
  std::optional<std::string> appliedCode;
  std::string appliedKind = "manual";
  std::function<std::optional<bool>(const std::string&)> hiddenForTerm;
  std::function<void()> onDropped;
  PromoBlockOpen onOpenPendingOrder;
};

Widget MakePromoCodeField(PromoCodeFieldOptions options);

// Trimmed and upper-cased.
std::string normalisePromoCode(std::string_view code);
// The chip's "−N%": discount × 100 / original to the nearest (0 below an original of 1).
int promoDiscountPercent(const PromoQuote& quote);

}  // namespace quelvo
