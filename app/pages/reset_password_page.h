#pragma once
// Asks the backend to send a password-reset e-mail; after success a short confirmation overlay,
// then back to the application's first screen.
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

Widget MakeResetPasswordPage();

class PageRegistry;
// The page and its confirmation overlay (a fade over the page).
void installResetPasswordPages(PageRegistry& pages);

}  // namespace quelvo
