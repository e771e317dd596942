// Premium core readings: any map (the input as JSON) gives a sample within its bounds or none,
// the same input as a metrics text and as an error text does too, and any window of the
// samples it gives summarises without fault.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "services/diagnostics/kestrix_quality_sample.h"

using namespace quelvo;

namespace {

void checkQualitySample(const KestrixQualitySample& s) {
  FUZZ_CHECK(s.carriers >= 0 && s.carriers <= kQualityMaxCarriers);
  FUZZ_CHECK(s.rttMs.size() <= kQualityReadingsKept && s.jitterMs.size() <= kQualityReadingsKept);
  for (int64_t v : s.rttMs) FUZZ_CHECK(v > 0);
  for (int64_t v : s.jitterMs) FUZZ_CHECK(v >= 0);
  FUZZ_CHECK(s.stalls >= 0 && s.rxBytes >= 0 && s.txBytes >= 0 && s.linkDrops >= 0);
  for (const auto& [key, ms] : s.stages) {
    FUZZ_CHECK(key == "first_byte_ms" || key == "first_flow_ms" || key == "first_dns_ms");
    FUZZ_CHECK(ms >= 0 && ms <= kQualityStageMaxMs);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const WallTime at{};
  std::vector<KestrixQualitySample> samples;

  const auto code = kestrixLastErrorCode(text);
  if (code) {
    FUZZ_CHECK(*code == "server_close" || *code == "auth" || *code == "limit_exceeded" ||
               *code == "idle_timeout" || *code == "network" || *code == "other");
  }
  // The input as the core's metrics and stages texts.
  const VpnEventProps asTexts = {{"metrics", text}, {"stages", text}, {"last_error", text}};
  if (auto s = KestrixQualitySample::parse(asTexts, at)) {
    checkQualitySample(*s);
    samples.push_back(*s);
  }
  // The input as the raw map itself.
  if (fuzz::shallow(text)) {
    const auto raw = fuzz::parseOrdered(text);
    if (!raw.is_discarded()) {
      if (auto s = KestrixQualitySample::parse(raw, at)) {
        checkQualitySample(*s);
        samples.push_back(*s);
      }
    }
  }
  const auto props = qualityWindowProps(KestrixQualitySample::empty(at), true, samples);
  FUZZ_CHECK(props.contains("final") && props.contains("carriers"));
  return 0;
}
