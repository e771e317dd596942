#pragma once
// Puts the provisioning notice, the suspended services' views and the update banner into home's
// slots, the suspended notice card into the card slot, and receives the backend's
// update banner switch.
namespace quelvo {

void installHomeNoticeSlots();

}  // namespace quelvo
