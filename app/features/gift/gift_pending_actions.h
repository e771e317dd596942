#pragma once
// What the gift pages do with an unpaid gift (delete it after a confirmation; the pay-and-delete
// pair of its row), and the gifts banner of the settings hub.
#include <functional>
#include <optional>
#include <string>

#include "features/gift/gift_models.h"
#include "foundation/task.h"
#include "services/page_route_args.h"
#include "widgets/basic.h"

namespace quelvo {

// Records "gift_delete_submitted" {gift_id, place}, then deletes the gift: nothing on success,
// else the text to show. `place` is "gift_page" or "gift_list".
Task<std::optional<std::string>> deleteUnpaidGift(Gift gift, std::string place);

// Asks before a delete; true only when confirmed (a dismissal is false).
Task<bool> confirmGiftDelete(BuildContext& context);

// Records "gift_resume_payment_clicked" {gift_id, place}, then answers the purchase page's
// arguments that resume the gift's payment. `place` is "gift_page" or "gift_list".
GiftPurchaseArgs resumeGiftPayment(const Gift& gift, const std::string& place);

struct GiftPendingRowActionsOptions {
  int64_t giftId = 0;
  std::function<void()> onPay;
  std::function<void()> onDelete;
  bool busy = false;  // a delete of this gift runs: both buttons are inert
};
Widget GiftPendingRowActions(GiftPendingRowActionsOptions options);

inline constexpr const char* kGiftAccountEntryKey = "gift-account-entry";
// The gifts banner of the signed-in settings hub.
Widget GiftAccountEntry(std::function<void()> onTap);

}  // namespace quelvo
