// The reader of a language's catalog files, read event by event: it must keep what a parsed tree
// of the same text holds, its texts and the names of its other members, and nothing for a text
// the bounded parse refuses or that is not an object.
#include <set>
#include <string>

#include "foundation/json_util.h"
#include "fuzz_input.h"
#include "localization/translations.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  std::set<std::string> notTexts;
  const auto texts = readCatalogText(text, &notTexts);
  const nlohmann::json tree = parseJsonBounded(text);
  FUZZ_CHECK(texts.has_value() == tree.is_object());
  if (!texts) return 0;
  size_t strings = 0;
  for (const auto& [key, value] : tree.items()) {
    const auto kept = texts->find(key);
    if (value.is_string()) {
      ++strings;
      FUZZ_CHECK(kept != texts->end() && kept->second == value.get<std::string>());
      FUZZ_CHECK(!notTexts.count(key));
    } else {
      FUZZ_CHECK(kept == texts->end() && notTexts.count(key));
    }
  }
  FUZZ_CHECK(texts->size() == strings && texts->size() + notTexts.size() == tree.size());
  return 0;
}
