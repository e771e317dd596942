#include "pages/gifts/gift_wiring.h"

#include "features/gift/gifts_page.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/settings/settings_seams.h"
#include "utils/page_registry.h"

namespace quelvo {

void installGiftPages(PageRegistry& pages) {
  pages.add(kGiftsPageRoute, [] { return MakeGiftsPage(); });
}

void installGiftNeighbours() {
  homeViewSeams().giftButton.install([]() -> Widget {
    if (!pages().has(kGiftsPageRoute)) return Widget();
    return GiftHomeButton();
  });
}

}  // namespace quelvo
