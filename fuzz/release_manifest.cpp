// The updater's release manifest: any JSON gives a manifest or nothing, and every file it keeps
// holds the promised shape (a 64-digit lower-case SHA-256, a size, HTTPS addresses).
#include "services/update_check/release_manifest.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_input.h"
#include "services/update_check/app_version.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::text(data, size);
  (void)AppVersion::tryParse(input);
  const nlohmann::json value = nlohmann::json::parse(input, nullptr, false);
  if (value.is_discarded()) return 0;
  const auto manifest = ReleaseManifest::tryParse(value);
  if (!manifest) return 0;
  for (const auto& [key, file] : manifest->files) {
    FUZZ_CHECK(file.sha256.size() == 64);
    FUZZ_CHECK(file.sha256.find_first_not_of("0123456789abcdef") == std::string::npos);
    FUZZ_CHECK(file.bytes > 0);
    for (std::string url : file.urls()) {
      for (char& c : url) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      FUZZ_CHECK(url.starts_with("https:"));
    }
  }
  return 0;
}
