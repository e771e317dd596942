#pragma once
// The assistant's place among its neighbours: the workspace around the application, its route
// observer on the root navigator, the launcher in home's app bar and the sign-in page.
namespace quelvo {

void installOskelWiring();
// The pages the assistant's screen cards open (oskel_wiring_screens.cpp).
void installOskelScreenPages();

}  // namespace quelvo
