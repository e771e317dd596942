#pragma once
// The page where the user of a paired exit chooses its domestic entry: personal, shared or free;
// the free entry is switched on at once. It closes with true once the entry was switched on.
#include <memory>
#include <string>

#include "features/pair_entry/pair_entry_choice.h"
#include "foundation/notifier.h"
#include "models/pair_entry.h"
#include "utils/page_registry.h"
#include "widgets/element.h"

namespace quelvo {

inline const char* const kPairEntryChoiceRoute = "Pair Entry Choice Page";

struct PairEntryChoiceArgs {
  EntryOptions options;
  bool store = false;  // the install channel is an app store (never on this desktop)
};

class PairEntryChoicePage : public StatefulWidget {
 public:
  explicit PairEntryChoicePage(PairEntryChoiceArgs a) : args(std::move(a)) {}
  PairEntryChoiceArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "PairEntryChoicePage"; }
};

// The full-width pill of the page: accent gradient with an action, a disabled look without one.
Widget PairEntryPillButton(Key key, std::string label, std::function<void()> onPressed,
                           double height);

Widget MakePairEntryChoicePage(PairEntryChoiceArgs args);
// Registers the page under kPairEntryChoiceRoute.
void installPairEntryPages(PageRegistry& pages);

}  // namespace quelvo
