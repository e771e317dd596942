// The trial's start, connect, confirm, extend, switch and stop answers: any JSON either reads or
// fails with the trial's format error, and the candidates of a start answer write back what
// they read.
#include "features/nopay/models/nopay_messages.h"

#include <string>

#include "foundation/json_util.h"
#include "fuzz_input.h"

using namespace quelvo;

namespace {

// Runs one reader and accepts a refusal only as NopayFormatException with a text. Another
// exception type, a JSON library type error for instance, is not caught here and ends the run.
template <class Read>
void readOrRefuse(Read read) {
  try {
    read();
  } catch (const NopayFormatException& e) {
    FUZZ_CHECK(!e.text().empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json value = parseJsonBounded(fuzz::text(data, size));
  if (value.is_discarded()) return 0;

  // Each reader gets its own call on the same value, so a refusal by one does not keep the later
  // ones from running.
  readOrRefuse([&] {
    const NopayStart start = NopayStart::fromJson(value);
    FUZZ_CHECK(!start.trialSecret.empty());
    FUZZ_CHECK(start.pick.budget().count() >= 1);
    for (const auto& c : start.singles) {
      const std::string once = c.toJson().dump();
      // The dumps are compared as text, so a field lost or changed on the second read shows up as
      // a difference.
      FUZZ_CHECK(Candidate::fromJson(nlohmann::json::parse(once)).toJson().dump() == once);
    }
    for (const auto& e : start.entries) {
      const std::string once = e.toJson().dump();
      FUZZ_CHECK(EntryCandidate::fromJson(nlohmann::json::parse(once)).toJson().dump() == once);
      // Neighbours are compared from index 1, so ranks 1, 1, 3 pass, 2, 1 fails, and an empty or
      // single-item list has nothing to compare.
      for (size_t i = 1; i < e.exits.size(); ++i)
        FUZZ_CHECK(e.exits[i - 1].rank <= e.exits[i].rank);
    }
    for (const auto& d : start.doors) FUZZ_CHECK(!d.host.empty() && !d.base.empty());
  });
  readOrRefuse([&] {
    const NopayConnect connect = NopayConnect::fromJson(value);
    FUZZ_CHECK(!connect.requestId.empty());
    (void)connect.envelope.toJsonString();
  });
  readOrRefuse([&] { (void)NopayConfirm::fromJson(value); });
  readOrRefuse([&] { (void)NopayExtend::fromJson(value); });
  readOrRefuse([&] { (void)NopaySwitchResult::fromJson(value); });
  readOrRefuse([&] { (void)NopayStopResult::fromJson(value); });
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // The string came from parsed JSON, so it starts as valid UTF-8. A two-byte character at
    // offset 15 must not be split by the cap of 16, since dump throws on a broken sequence.
    for (size_t n : {0u, 16u, 32u, 64u}) {
      const std::string cut = nopayClipBytes(text, n);
      FUZZ_CHECK(cut.size() <= n || cut == text);
      (void)nlohmann::json(cut).dump();  // still valid UTF-8
    }
  }
  return 0;
}
