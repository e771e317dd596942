#pragma once
// The page where the user of a paired exit chooses its domestic entry: personal, shared or free;
// the free entry is switched on at once, a paid one is bought on the purchase page. It closes with
// true once the entry was switched on or bought.
#include <memory>
#include <string>

#include "features/pair_entry/pair_entry_cards.h"
#include "features/pair_entry/pair_entry_choice.h"
#include "foundation/notifier.h"
#include "models/pair_entry.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/element.h"

namespace quelvo {

// The purchase page's presets for a paid entry: the option's package, group, city, term, tab, the
// exit it is bought for and its promotion code; no locations, no route, home-direct off.
// region: the chosen region code (the first available region of the option), or none.
SubscriptionPageInputs pairEntryOrderPage(const EntryOptions& options, const EntryOption& option,
                                          const std::optional<std::string>& region);

Widget MakePairEntryChoicePage(PairEntryChoiceArgs args);
// Registers the page under kPairEntryChoiceRoute.
void installPairEntryPages(PageRegistry& pages);

}  // namespace quelvo
