#pragma once
// The gift page's state, shared by its three files: the page and its money actions
// (gift_ready_page.cpp), the e-mail delivery (gift_ready_delivery.cpp) and the sharing
// (gift_ready_share.cpp).
#include <functional>
#include <optional>
#include <string>

#include "features/gift/gift_models.h"
#include "features/gift/gift_share.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_api/data_or_failure.h"
#include "widgets/element.h"
#include "widgets/key.h"

namespace quelvo {

class GiftReadyPage;  // the page itself is a screen: only the page's own file includes it

// The link moved onto the reachable site (GiftReadyPage::resolveLink when set).
Task<std::string> giftReadyResolveLink(std::string link);

// What the delivery dialog answers.
struct GiftDeliveryChoice {
  std::optional<GiftTime> at;  // none: now
  bool copyToMe = false;
  std::string email;  // trimmed
};

// The delivery dialog; answers a GiftDeliveryChoice, or nothing when cancelled or dismissed.
Task<std::optional<GiftDeliveryChoice>> showGiftDeliveryDialog(BuildContext& context,
                                                               std::string email, bool copyToMe);

// The QR sheet's content: the resolved link as a code and the gift's code under it.
Widget GiftQrSheet(std::string link, const Gift& gift);

class GiftReadyPageState : public State<GiftReadyPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  // The page and its money actions.
  void _say(const std::string& text);
  void _adopt(const Gift& gift);
  Task<void> _refresh();
  // One request that answers with the gift: the page is busy meanwhile, then adopts the answer
  // (saying `doneKey`'s text) or says the failure.
  Task<void> _giftRequest(std::function<Task<DataOrFailure<Gift>>()> request,
                          std::optional<std::string> doneKey);
  Task<void> _refund();
  Task<void> _deleteUnpaid();
  void _resumePayment();

  // The e-mail delivery.
  Widget _deliveryBox();
  Task<void> _scheduleDelivery();
  Task<void> _cancelDelivery();

  // The sharing.
  Widget _shareGrid();
  void _share(GiftShareChannel channel);
  Task<void> _shareOnce(GiftShareChannel channel);
  // The gift's link resolved, or nothing once the page, the account or the gift moved on.
  Task<std::optional<std::string>> _currentLink(const Gift& gift);
  void _mark(GiftShareChannel channel, const Gift& gift);
  void _copy(const std::string& text, const char* toastKey);
  Task<bool> _launch(std::string link);
  Task<void> _systemShare(std::string text);
  Task<void> _showQr();

 private:
  Widget _body(BuildContext& context);
  Widget _headline(BuildContext& context);
  Widget _card();
  std::string _statusLine();
  Widget _actions();
  Widget _codeBox();
  Widget _recurring();
  Widget _refundButton();
  Widget _toastView();

 public:
  Gift _gift;
  int64_t _giftGeneration = 0;  // raised by every adopted gift
  std::optional<std::string> _toast;
  ScopedTimer _toastTimer;
  bool _busy = false;
  bool _sharing = false;
  GlobalKey _pageKey{"gift-ready-page"};
};

}  // namespace quelvo
