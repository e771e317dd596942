// The records of a fix attempt: any JSON value reads as a record or none, never throws, and a
// state's solutions come out with the indexes they were read with; a purchase's price reads as a
// finite amount or none and always formats.
#include "models/autofix_records.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "features/autofix/autofix_texts.h"
#include "fuzz_input.h"
#include "models/record_json.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::text(data, size);
  if (!fuzz::shallow(input)) return 0;
  const RecordJson value = RecordJson::parse(input, nullptr, false);
  if (value.is_discarded()) return 0;
  if (const auto state = AutofixState::fromJson(value)) {
    FUZZ_CHECK(!state->fixId.empty());
    if (state->solution) FUZZ_CHECK(state->solution->index >= 0);
    for (const auto& a : state->alternatives)
      FUZZ_CHECK(a.index >= 0 && a.kind != AutofixKind::none);
    const auto again = state->prioritizeRoutePreservingSolutions();
    FUZZ_CHECK(again.alternatives.size() == state->alternatives.size());
  }
  if (const auto started = AutofixStarted::fromJson(value)) FUZZ_CHECK(!started->fixId.empty());
  (void)AutofixApplyResult::fromJson(value);
  (void)AutofixSolution::fromJson(value, 0);
  if (const auto purchase = AutofixPurchase::fromJson(&value)) {
    if (const auto amount = purchase->amount()) FUZZ_CHECK(std::isfinite(*amount));
    (void)autofixPriceIn(*purchase, "de_DE");
  }
  return 0;
}
