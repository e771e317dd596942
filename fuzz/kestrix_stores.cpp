// The premium stores' readers of outside text: the engine journal, features grants, cached profile
// files and envelopes. None throws, and what they answer keeps its form.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "services/my_vpn/kestrix/kestrix_canary.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);

  std::vector<std::string> lines;
  // The bound is <= so that an empty text still gives one empty line, and "a\n" gives "a" and "".
  // With no newline left, min turns npos into the text's size; start then becomes size + 1 and the
  // loop ends.
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const auto reading = KestrixCanary::fromJournal(lines);
  if (reading.protocol) FUZZ_CHECK(reading.protocol->rfind("KESTRIX/", 0) == 0);
  if (reading.pool) FUZZ_CHECK(reading.pool->rfind("KESTRIX/", 0) == 0);

  (void)KestrixCanary::grantFeatures(text);
  (void)KestrixCanary::grantExpiry(text);
  const auto options =
      KestrixCanary::startOptions(text, {"v2"}, "u1", true, std::vector<std::string>{"22"});
  // The order matters: a const JSON object must not be indexed by a key it lacks, so contains
  // comes first.
  FUZZ_CHECK(options.contains("features") && options["features"].is_string());
  FUZZ_CHECK(options.contains("force_kestrix1"));

  (void)KestrixCachedProfile::fromEnvelope(text, "owner", "1");
  // Only readability is compared here: a profile that was read must write a record that reads
  // again, whatever its fields hold.
  if (auto profile = KestrixCachedProfile::fromJson(fuzz::parse(text)))
    FUZZ_CHECK(KestrixCachedProfile::fromJson(fuzz::parse(profile->toJson().dump())).has_value());

  const std::string hostKey = normalizedHostKey(text);
  FUZZ_CHECK(hostKey.empty() || std::count(hostKey.begin(), hostKey.end(), ' ') == 1);
  const std::string key = KestrixProfileCache::safeKey(text);
  // Equal length means that no byte is dropped or expanded, so "a/b" must give three bytes.
  FUZZ_CHECK(key.size() == text.size());
  (void)KestrixProfileCache::isPersonalService(text);
  return 0;
}
