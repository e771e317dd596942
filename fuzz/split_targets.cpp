// The custom preset page's target rules: any text is split, normalised and checked without a
// crash, and a network target's canonical form is valid and its own canonical form.
#include <string>

#include "fuzz_input.h"
#include "pages/settings/custom_preset_page.h"
#include "pages/split/location_split_page.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  for (const auto& line : customPresetLines(text)) {
    if (!LocationSplitPage::isValidTarget(line)) continue;
    if (LocationSplitPage::isNetworkTarget(line)) {
      const std::string network = LocationSplitPage::canonicalNetwork(line);
      FUZZ_CHECK(LocationSplitPage::isValidTarget(network));
      FUZZ_CHECK(LocationSplitPage::canonicalNetwork(network) == network);
    }
  }
  (void)LocationSplitPage::_stripIpBrackets(text);
  return 0;
}
