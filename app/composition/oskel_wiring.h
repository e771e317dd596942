#pragma once
// The assistant's place among its neighbours: the workspace around the application, its route
// observer on the root navigator and the launcher in home's app bar.
namespace quelvo {

void installOskelWiring();
class PageRegistry;

// The pages the assistant's screen cards and sign-in button open, by the screens' names, and the
// location split editor's loads (oskel_wiring_screens.cpp).
void installOskelPages(PageRegistry& pages);
void installOskelScreenPages();

}  // namespace quelvo
