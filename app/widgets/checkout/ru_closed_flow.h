#pragma once
// A request that may be refused for a location closed from Russia: it is sent once without
// accepting a closed location; on that refusal the dialog asks, and continuing sends it again.
#include <functional>
#include <optional>
#include <utility>

#include "foundation/task.h"
#include "models/gateway_refusals.h"
#include "models/ru_closed_alternative.h"
#include "services/my_api/data_or_failure.h"
#include "widgets/checkout/ru_closed_dialog.h"

namespace quelvo {

// The request's result, or an alternative chosen instead; neither when it was cancelled.
template <class T>
struct RuClosedOutcomeOf {
  std::optional<DataOrFailure<T>> result;
  std::optional<RuClosedAlternative> alternative;
};

template <class T>
using RuClosedRequest = std::function<Task<DataOrFailure<T>>(bool acceptClosed)>;

struct RuClosedFlowOptions {
  bool alternativesSelectable = true;
};

template <class T>
Task<RuClosedOutcomeOf<T>> requestAskingRuClosed(BuildContext* context, RuClosedRequest<T> request,
                                                 RuClosedFlowOptions options = {}) {
  const RuClosedView view = RuClosedView::of(context);
  RuClosedOutcomeOf<T> outcome;
  auto first = request(false);
  DataOrFailure<T> result = co_await first;
  const RuClosedAnswer* answer = result.template detailsAs<RuClosedAnswer>();
  if (result.code() != std::optional<std::string>(kRuClosedCode) || !answer) {
    outcome.result = std::move(result);
    co_return outcome;
  }
  BuildContext* shown = view.shown();
  if (!shown) co_return outcome;
  auto asking = showRuClosedDialog(*shown, *answer, options.alternativesSelectable);
  const std::optional<RuClosedChoice> choice = co_await asking;
  if (!choice) co_return outcome;
  if (choice->alternative) {
    outcome.alternative = choice->alternative;
    co_return outcome;
  }
  auto again = request(true);
  outcome.result = co_await again;
  co_return outcome;
}

}  // namespace quelvo
