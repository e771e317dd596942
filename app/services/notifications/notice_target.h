#pragma once
// Where a notice that asks the user to buy or pay leads: its order, the personal or shared plans,
// the free tariff or the trial, from the notice's loose hints.
#include <string>

#include "services/checkout_action.h"

namespace quelvo {

// Hints in order: category, invoice id, template key, a tapped local reminder, payload ("checkout"
// when the notice has none), service id, title. Absent texts are "".
NoticeTarget noticeTargetFor(const std::string& category, const std::string& invoiceId,
                             const std::string& templateKey, bool local, const std::string& payload,
                             const std::string& serviceId, const std::string& title);

// The purchase entries of the targets.
PurchaseEntry noticePlansEntry(PurchaseTab tab, bool trial = false);

}  // namespace quelvo
