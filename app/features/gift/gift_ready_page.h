#pragma once
// One bought gift on its own page: the card, the code, the ways to send it (messengers, e-mail
// from the backend at a chosen time, clipboard, QR), its renewal, and the money actions its status
// allows. Opened after a payment and from a row of the gifts list; its result is true only after
// the gift was deleted.
#include <functional>
#include <memory>
#include <string>

#include "features/gift/gift_models.h"
#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

class GiftReadyPage : public StatefulWidget {
 public:
  GiftReadyPage(Gift g, bool paid) : gift(std::move(g)), justPaid(paid) {}
  Gift gift;
  bool justPaid = false;  // opened right after a payment that left the gift paid

  // Moves a link onto the reachable site before it is shared (by default
  // QuelvoOutboundLinks::resolveText).
  static std::function<Task<std::string>(std::string)> resolveLink;
  static void resetForTest();

  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "GiftReadyPage"; }
};
Widget MakeGiftReadyPage(Gift gift, bool justPaid);

}  // namespace quelvo
