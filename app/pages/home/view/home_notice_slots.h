#pragma once
// Puts the provisioning notice, the suspended services' views and the update banner into home's
// slots, the suspended notice card ahead of whatever the card slot held, and receives the backend's
// update banner switch.
namespace quelvo {

void installHomeNoticeSlots();

}  // namespace quelvo
