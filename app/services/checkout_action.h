#pragma once
// The checkout button of notices and reminders, and the openers of an unpaid order and of the
// checkout remembered for reminders. Every tap is reported as "notice_action_tapped".
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/lifetime.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/checkout_orders.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/my_api.h"
#include "services/notifications/resolved_checkout.h"
#include "services/purchase_entry.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

struct PendingOrderTarget {
  bool known = false;  // the list of unpaid orders was read
  std::optional<PendingOrder> order;
};

enum class NoticeTargetKind { order, plans, free, trial };
std::string_view noticeTargetKindName(NoticeTargetKind kind);

struct NoticeTarget {
  NoticeTargetKind kind = NoticeTargetKind::order;
  std::optional<PurchaseEntry> entry;  // none for an order
};

enum class NoticeOfferGoal { testTrial, testShared, trial, shared, free, plans, renewal };
std::string_view noticeOfferGoalName(NoticeOfferGoal goal);

struct NoticeOfferButton {
  NoticeOfferGoal goal = NoticeOfferGoal::plans;
  std::string label;  // a translation key
  PurchaseEntry entry;
};
struct NoticeOffer {
  std::string templateKey;
  std::vector<NoticeOfferButton> buttons;
};

struct NoticeSheetAction {
  std::string label;
  std::function<void(BuildContext*, Alive)> onTap;  // the sheet's context
  std::string key;
};

// What the notice sheet shows.
struct NoticeSheetRequest {
  std::string kind = "reminder";
  WallTime time;
  std::string title, body;
  std::vector<NoticeSheetAction> actions;
};

// The neighbours of the notices that are not on this desktop yet; each answers "nothing".
struct CheckoutActionSeams {
  // kind name, invoice id, template key, local, payload, service id, title
  Seam<NoticeTarget(std::string, std::string, std::string, bool, std::string, std::string,
                    std::string)>
      noticeTargetFor;
  Seam<Task<std::optional<ResolvedCheckout>>()> resolvePendingCheckout;
  Seam<Task<void>(BuildContext*, NoticeSheetRequest)> showNoticeSheet;
  Seam<std::optional<std::string>()> sharedPriceHint;
  // shared, source, the form to open when the cart cannot be sold as it is: true when the test
  // cart opened
  Seam<Task<bool>(bool, std::string, std::function<void()>)> openTestCart;

  CheckoutActionSeams();
  static void resetForTest();
};
CheckoutActionSeams& checkoutActionSeams();

struct NotificationCheckoutArgs {
  bool local = false;
  std::optional<std::string> serviceId, invoiceId, key;
};

Task<void> showNotificationWithCheckout(BuildContext* context, Alive alive, WallTime time,
                                        std::string body, std::string kindName, std::string payload,
                                        std::string source, std::string title,
                                        NotificationCheckoutArgs args = {});

// At most 6 s; a failed read gives an unknown target.
Task<PendingOrderTarget> pendingOrderForService(std::string serviceId, std::string language);
Task<PendingOrderTarget> pendingOrderForInvoice(std::string invoiceId, std::string language);

std::string pendingCheckoutLabel(const ResolvedCheckout& resolved);
std::string noticeActionLabel(NoticeTargetKind kind);

Task<void> openPendingCheckout(BuildContext* context, Alive alive,
                               std::optional<ResolvedCheckout> resolved = std::nullopt);
Task<void> openPendingOrder(BuildContext* context, Alive alive, PendingOrder order,
                            std::optional<AccountRequestScope> accountScope = std::nullopt,
                            OwnerTest isCurrent = {});

Task<void> showNoticeOffer(BuildContext* context, Alive alive, WallTime time, std::string body,
                           NoticeOffer offer, std::string source, std::string title);
std::vector<NoticeSheetAction> noticeOfferActions(const NoticeOffer& offer,
                                                  const std::string& source);
Task<void> openNoticeOfferButton(BuildContext* context, Alive alive, NoticeOfferButton button,
                                 NoticeOffer offer, std::string source);

// Installs the notice opener into the start-up's seam.
void installCheckoutAction();

}  // namespace quelvo
