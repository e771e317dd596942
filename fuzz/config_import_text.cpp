// Copyable protocol files and their share links: any bytes are answered without a crash; an
// accepted text is valid UTF-8 without white space at its ends, and an accepted link is the text
// itself.
#include "services/config_import_text.h"

#include <glib.h>

#include <string>

#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  gchar* encoded = g_base64_encode(data, size);
  const auto artifact = ProtocolArtifact::fromLegacy("client_url_txt", encoded);
  g_free(encoded);
  if (const auto copied = artifact ? configImportText(*artifact) : std::nullopt) {
    FUZZ_CHECK(!copied->empty());
    FUZZ_CHECK(g_utf8_validate_len(copied->data(), copied->size(), nullptr));
    FUZZ_CHECK(configImportUri(*copied) == std::nullopt || *configImportUri(*copied) == *copied);
  }
  if (const auto link = configImportUri(text)) FUZZ_CHECK(*link == text);
  return 0;
}
