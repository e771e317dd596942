#pragma once
// A recurring gift's renewal: its state, the periods paid, an explanation, and the cancel of the
// renewal (through the backend, or the store's page when an app store bills it). The full section
// sits on the gift's own page, the compact line inside a row of the gifts list. The host keeps the
// gift; the panel hands it a changed gift and texts to show.
#include <functional>
#include <string>

#include "features/gift/gift_models.h"
#include "widgets/element.h"

namespace quelvo {

// "active", "canceled", "ended"; anything else reads as pending.
std::string giftRecurringStateText(const GiftRecurring& recurring);
// An app store ("apple", "googleplay") bills the renewal.
bool giftRecurringStoreManaged(const GiftRecurring& recurring);

struct GiftRecurringPanelOptions {
  Gift gift;  // with a renewal
  std::function<void(const Gift&)> onChanged;
  std::function<void(const std::string&)> onMessage;
  bool compact = false;
};

Widget MakeGiftRecurringPanel(GiftRecurringPanelOptions options);

}  // namespace quelvo
