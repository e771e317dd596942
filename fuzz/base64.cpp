// Strict base64: a text decodes in at most one way, so whatever decodes encodes back to the very
// same text (with padding as the mode demands), in both alphabets.
#include "foundation/base64.h"

#include <string>

#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  for (Base64Alphabet alphabet : {Base64Alphabet::standard, Base64Alphabet::urlSafe}) {
    for (Base64Padding padding :
         {Base64Padding::required, Base64Padding::optional, Base64Padding::forbidden}) {
      const auto bytes = base64Decode(text, alphabet, padding);
      if (!bytes) continue;
      const bool padded = padding == Base64Padding::required ||
                          (padding == Base64Padding::optional && text.size() % 4 == 0);
      FUZZ_CHECK(base64Encode(*bytes, alphabet, padded) == text);
    }
  }
  return 0;
}
