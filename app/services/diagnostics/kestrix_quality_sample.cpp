/*
 * Turns the raw statistics object into a typed reading and folds a run of readings into one set of
 * report properties. Parsing decodes the JSON texts nested in the raw object, maps odd or missing
 * numbers to 0 and leaves the counters cumulative, as they came. The window summary then walks the
 * readings in time order from a baseline, adds up the growth from each to the next and leaves out
 * figures that an unsteady tunnel would distort. No reading is kept between calls, so the caller
 * holds the baseline and the order.
 */
#include "services/diagnostics/kestrix_quality_sample.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "foundation/regex.h"
#include "models/lenient_text.h"

namespace quelvo {

namespace {

using QualityJson = nlohmann::json;

constexpr double kQualityPacketBytes = 1400.0;
constexpr double kQualitySegmentBytes = 1448.0;
constexpr double kQualityMinPackets = 100.0;

// For non-negative operands, which is what qualityNumber yields: an overflow sticks at the largest
// integer instead of wrapping to a negative count.
int64_t qualitySaturatingAdd(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::numeric_limits<int64_t>::max();
  return out;
}

// The one number rule: negative integers 0, finite non-negative reals rounded half away from
// zero (capped at the largest integer), anything else 0.
template <class J>
int64_t qualityNumber(const J* value) {
  if (!value) return 0;
  // Unsigned comes first because nlohmann also reports unsigned values as integers; read as
  // int64_t, one above 9223372036854775807 would turn negative and end as 0 instead of the cap.
  if (value->is_number_unsigned()) {
    const auto u = value->template get<uint64_t>();
    return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
               ? std::numeric_limits<int64_t>::max()
               : static_cast<int64_t>(u);
  }
  if (value->is_number_integer()) return std::max<int64_t>(0, value->template get<int64_t>());
  if (value->is_number_float()) {
    const double d = value->template get<double>();
    if (!std::isfinite(d) || d < 0) return 0;
    const double r = std::round(d);
    // The cap sits just below 2^63, about 9.223e18, since casting a double that int64_t cannot
    // hold is undefined.
    if (r >= 9.2e18) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(r);
  }
  return 0;
}

// Returns a pointer into object, so it is valid only while object lives unchanged. Null covers
// both a non-object and a missing key, and qualityNumber reads that null as 0.
template <class J>
const J* qualityMember(const J& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

template <class J>
int64_t qualityField(const J& object, const char* key) {
  return qualityNumber(qualityMember(object, key));
}

// A JSON text member that decodes to an object, or none.
std::optional<QualityJson> qualityJsonText(const VpnEventProps& raw, const char* key) {
  const auto* value = qualityMember(raw, key);
  if (!value || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  size_t chars = 0;
  // Counts UTF-8 characters by skipping continuation bytes, so a two-byte letter counts once. The
  // bound is checked before parsing, and an empty text is refused too.
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  if (chars < 1 || chars > kQualityJsonTextMaxChars) return std::nullopt;
  QualityJson parsed = parseJsonBounded(text);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// A missing rtt falls back to srtt, but jitter needs both. With rtt 40 and srtt 55 this adds a
// reading of 40 and a jitter of 15; with rtt 0 and srtt 55 it adds 55 and no jitter.
void qualityReading(KestrixQualitySample& s, int64_t rtt, int64_t srtt) {
  const int64_t reading = rtt < 1 ? srtt : rtt;
  if (reading > 0) s.rttMs.push_back(reading);
  if (rtt > 0 && srtt > 0) s.jitterMs.push_back(rtt > srtt ? rtt - srtt : srtt - rtt);
}

const QualityJson& qualityList(const QualityJson& object, const char* key) {
  static const QualityJson none = QualityJson::array();
  const auto* value = qualityMember(object, key);
  return value && value->is_array() ? *value : none;
}

// Pool and transport values are assigned while kestrix2 values are added on top, so the kestrix2
// block has to run last. With pool rehomed_flows 2 and carrier_losses 1, rehomedFlows ends at 3.
void qualityFromMetrics(KestrixQualitySample& s, const QualityJson& metrics) {
  bool poolCarriers = false;
  if (const auto* pool = qualityMember(metrics, "pool"); pool && pool->is_object()) {
    s.stalls = qualityField(*pool, "stall_count");
    s.stallMaxMs = qualityField(*pool, "stall_max_ms");
    s.rehomedFlows = qualityField(*pool, "rehomed_flows");
    const auto& carriers = qualityList(*pool, "carriers");
    // Once the pool lists carriers, the sessions give only their byte counts, so round trips
    // aren't entered from both lists.
    poolCarriers = !carriers.empty();
    for (const auto& c : carriers) {
      if (!c.is_object()) continue;
      qualityReading(s, qualityField(c, "rtt_ms"), qualityField(c, "srtt_ms"));
      if (const auto* stalled = qualityMember(c, "stalled");
          stalled && stalled->is_boolean() && stalled->get<bool>()) {
        s.carrierStallMs = std::max(s.carrierStallMs, qualityField(c, "stall_ms"));
      }
      s.kernelRetrans = qualitySaturatingAdd(s.kernelRetrans, qualityField(c, "kernel_retrans"));
      if (qualityField(c, "kernel_rtt_ms") >= 1) s.kernelRtt = true;
    }
  }
  for (const auto& session : qualityList(metrics, "sessions")) {
    if (!session.is_object()) continue;
    s.rxBytes = qualitySaturatingAdd(s.rxBytes, qualityField(session, "wire_received_bytes"));
    s.txBytes = qualitySaturatingAdd(s.txBytes, qualityField(session, "wire_sent_bytes"));
    if (!poolCarriers) {
      qualityReading(s, qualityField(session, "rtt_ms"), qualityField(session, "srtt_ms"));
    }
  }
  if (const auto* transport = qualityMember(metrics, "transport");
      transport && transport->is_object()) {
    s.retransmits = qualityField(*transport, "tcp_retransmits");
  }
  if (const auto* k2 = qualityMember(metrics, "kestrix2"); k2 && k2->is_object()) {
    s.retransmits = qualitySaturatingAdd(s.retransmits, qualityField(*k2, "retransmits"));
    s.rehomedFlows = qualitySaturatingAdd(s.rehomedFlows, qualityField(*k2, "carrier_losses"));
    for (const auto& c : qualityList(*k2, "carriers")) {
      if (!c.is_object()) continue;
      if (const int64_t srtt = qualityField(c, "srtt_ms"); srtt > 0) {
        s.rttMs.push_back(srtt);
        s.jitterMs.push_back(qualityField(c, "rttvar_ms"));
      }
      s.rxBytes = qualitySaturatingAdd(s.rxBytes, qualityField(c, "received"));
      s.txBytes = qualitySaturatingAdd(s.txBytes, qualityField(c, "sent"));
      s.stalls = qualitySaturatingAdd(s.stalls, qualityField(c, "stalls"));
      s.carrierStallMs = std::max(s.carrierStallMs, qualityField(c, "stalled_ms"));
    }
  }
}

void qualityStages(KestrixQualitySample& s, const QualityJson& stages) {
  static const std::pair<const char*, const char*> kCopied[] = {{"connected_ms", "first_byte_ms"},
                                                                {"first_flow_ms", "first_flow_ms"},
                                                                {"first_dns_ms", "first_dns_ms"}};
  for (const auto& [from, to] : kCopied) {
    const auto* v = qualityMember(stages, from);
    if (!v || !v->is_number_integer()) continue;
    const bool fits = v->is_number_unsigned()
                          ? v->get<uint64_t>() <= static_cast<uint64_t>(kQualityStageMaxMs)
                          : v->get<int64_t>() >= 0 && v->get<int64_t>() <= kQualityStageMaxMs;
    if (fits)
      s.stages[to] =
          v->is_number_unsigned() ? static_cast<int64_t>(v->get<uint64_t>()) : v->get<int64_t>();
  }
}

double qualityRound2(double v) { return std::round(v * 100.0) / 100.0; }

const Regex& qualityCodePattern() {
  static const Regex pattern = Regex::compile("(?:kestrix error |protocol_)([0-9]+)").value();
  return pattern;
}

std::string qualityCodeOf(uint64_t n) {
  if (n == 0 || n == 14) return "server_close";
  if (n >= 4 && n <= 6) return "auth";
  if (n == 7) return "limit_exceeded";
  if (n >= 8 && n <= 11) return "network";
  if (n == 12) return "idle_timeout";
  return "other";
}

bool qualityHasAny(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

}  // namespace

KestrixQualitySample KestrixQualitySample::empty(WallTime at) {
  KestrixQualitySample s;
  s.at = at;
  return s;
}

// Needs at least one of the two JSON texts, metrics or stages, to decode. A last_error that is
// neither null nor text, or whose code number is too big, rejects the whole reading, while other
// mistyped members just keep their defaults.
std::optional<KestrixQualitySample> KestrixQualitySample::parse(const VpnEventProps& raw,
                                                                WallTime at) {
  if (!raw.is_object()) return std::nullopt;
  const auto metrics = qualityJsonText(raw, "metrics");
  auto stages = qualityJsonText(raw, "stages");
  if (!stages && metrics) {
    if (const auto* connect = qualityMember(*metrics, "connect"); connect && connect->is_object())
      stages = *connect;
  }
  if (!metrics && !stages) return std::nullopt;

  KestrixQualitySample s = empty(at);
  if (metrics) qualityFromMetrics(s, *metrics);
  if (stages) qualityStages(s, *stages);

  const auto* carriers = qualityMember(raw, "carriers");
  if (carriers && carriers->is_number_integer()) {
    s.carriers = carriers->is_number_unsigned()
                     ? static_cast<int64_t>(
                           std::min<uint64_t>(carriers->get<uint64_t>(), kQualityMaxCarriers))
                     : std::clamp<int64_t>(carriers->get<int64_t>(), 0, kQualityMaxCarriers);
  } else {
    // Without an integer count, the round-trip readings stand in for carriers. This has to precede
    // the cut to 64 below, so 80 readings still give 80 carriers.
    s.carriers = std::min<int64_t>(static_cast<int64_t>(s.rttMs.size()), kQualityMaxCarriers);
  }
  if (const auto* live = qualityMember(raw, "live"); live && live->is_boolean())
    s.live = live->get<bool>();
  if (const auto* gen = qualityMember(raw, "tunnel_generation"); gen && gen->is_string())
    s.tunnelGeneration = gen->get<std::string>();
  s.linkDrops = qualityField(raw, "link_drops");
  if (const auto* error = qualityMember(raw, "last_error"); error && !error->is_null()) {
    if (!error->is_string()) return std::nullopt;
    auto classified = classifyKestrixError(error->get<std::string>());
    if (!classified.usable) return std::nullopt;
    s.lastErrorCode = std::move(classified.code);
  }
  if (const auto* battery = qualityMember(raw, "battery_opt_on"); battery && battery->is_boolean())
    s.batteryOptOn = battery->get<bool>();
  if (s.rttMs.size() > kQualityReadingsKept) s.rttMs.resize(kQualityReadingsKept);
  if (s.jitterMs.size() > kQualityReadingsKept) s.jitterMs.resize(kQualityReadingsKept);
  return s;
}

// A missing generation on either side means no restart, so byte counters that went back then count
// as unsteady.
bool KestrixQualitySample::restartedSince(const KestrixQualitySample& other) const {
  return tunnelGeneration && other.tunnelGeneration && *tunnelGeneration != *other.tunnelGeneration;
}

// A restart is ruled out first because it resets the counters by itself. Going from 0 carriers to
// some isn't unsteady, while 3 to 2 or 2 to 3 is.
bool KestrixQualitySample::unsteadySince(const KestrixQualitySample& prev) const {
  if (restartedSince(prev)) return false;
  return rxBytes < prev.rxBytes || txBytes < prev.txBytes || stalls < prev.stalls ||
         kernelRetrans < prev.kernelRetrans || (prev.carriers > 0 && carriers != prev.carriers) ||
         rehomedFlows > prev.rehomedFlows;
}

// A recognised code number decides before any wording is looked at. Blank text, "unknown" and
// "none" give a usable result without a code, which differs from "other", the answer for text that
// matches nothing.
KestrixErrorClass classifyKestrixError(const std::string& raw) {
  const std::string text = lowerAscii(trimText(raw));
  if (text.empty() || text == "unknown" || text == "none") return {};
  if (auto m = qualityCodePattern().match(text)) {
    uint64_t n = 0;
    for (char c : m->group(1)) {
      // Builds the number digit by digit and gives up above 9223372036854775807; parse then drops
      // the whole reading, while kestrixLastErrorCode answers "other".
      if (__builtin_mul_overflow(n, 10u, &n) || __builtin_add_overflow(n, uint64_t(c - '0'), &n) ||
          n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return {.usable = false, .code = std::nullopt};
      }
    }
    return {.usable = true, .code = qualityCodeOf(n)};
  }
  std::string code = "other";
  // The order matters because the phrases overlap: "idle timeout" contains "timeout", and
  // "kestrix_retry_network:closed" contains "kestrix_retry_network", so the narrower ones are
  // tested before the broad network group.
  if (qualityHasAny(text, {"limit exceeded"})) {
    code = "limit_exceeded";
  } else if (qualityHasAny(text, {"idle timeout"})) {
    code = "idle_timeout";
  } else if (qualityHasAny(text, {"authoriz", "access revoked", "policy denied"})) {
    code = "auth";
  } else if (qualityHasAny(text,
                           {"kestrix_retry_network:closed", "draining", "closed by", "eof"})) {
    code = "server_close";
  } else if (qualityHasAny(text, {"kestrix_retry_network", "timeout", "network", "unreachable",
                                  "socket", "reset", "refused"})) {
    code = "network";
  }
  return {.usable = true, .code = code};
}

std::optional<std::string> kestrixLastErrorCode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto classified = classifyKestrixError(*text);
  // Outside a reading there is nothing to discard: an oversized code number is just unknown.
  if (!classified.usable) return std::string("other");
  return classified.code;
}

// Takes a copy, so the sort leaves the caller's list alone. For 10 values, p 95 gives ceil(9.5) =
// 10, the largest, and p 50 gives the fifth; the clamp keeps the rank within the list for p at 0
// or above 100.
std::optional<int64_t> percentile(std::vector<int64_t> values, double p) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const auto n = static_cast<int64_t>(values.size());
  const auto rank =
      std::clamp<int64_t>(static_cast<int64_t>(std::ceil(p / 100.0 * double(n))), 1, n);
  return values[static_cast<size_t>(rank - 1)];
}

// Adds half a MiB and clears the low 20 bits: 1600000 becomes 2124288, then 2097152, which is 2
// MiB. Less than half a MiB gives 0.
int64_t roundToMiB(int64_t bytes) {
  return qualitySaturatingAdd(bytes, 524'288) & ~static_cast<int64_t>(0xFFFFF);
}

VpnEventProps qualityWindowProps(const KestrixQualitySample& baseline, bool final,
                                 const std::vector<KestrixQualitySample>& samples) {
  // An empty window reports the baseline's carriers, zero counters and a span of 0.
  const KestrixQualitySample& last = samples.empty() ? baseline : samples.back();
  std::vector<int64_t> rtt, jitter;
  bool steady = true, kernelRtt = false;
  int64_t rx = 0, tx = 0, drops = 0, stalls = 0, retrans = 0, kernel = 0, stallMax = 0;
  const KestrixQualitySample* prev = &baseline;
  for (const auto& s : samples) {
    rtt.insert(rtt.end(), s.rttMs.begin(), s.rttMs.end());
    jitter.insert(jitter.end(), s.jitterMs.begin(), s.jitterMs.end());
    kernelRtt = kernelRtt || s.kernelRtt;
    const bool restarted = s.restartedSince(*prev);
    if (s.unsteadySince(*prev)) steady = false;
    // A restarted core counts from 0, so its whole value is growth. With 500 before and 120 now, a
    // restart gives 120 and a plain drop gives 0.
    auto delta = [restarted](int64_t now, int64_t before) {
      return restarted ? now : std::max<int64_t>(0, now - before);
    };
    rx = qualitySaturatingAdd(rx, delta(s.rxBytes, prev->rxBytes));
    tx = qualitySaturatingAdd(tx, delta(s.txBytes, prev->txBytes));
    drops = qualitySaturatingAdd(drops, delta(s.linkDrops, prev->linkDrops));
    stalls = qualitySaturatingAdd(stalls, delta(s.stalls, prev->stalls));
    retrans = qualitySaturatingAdd(retrans, delta(s.retransmits, prev->retransmits));
    kernel = qualitySaturatingAdd(kernel, delta(s.kernelRetrans, prev->kernelRetrans));
    const bool newStalls = restarted ? s.stalls > 0 : s.stalls > prev->stalls;
    // stallMaxMs is treated as a running maximum, so it counts only when new stalls came and it
    // rose or the core restarted; otherwise an old stall would show up again in this window.
    if (newStalls && (restarted || s.stallMaxMs > prev->stallMaxMs))
      stallMax = std::max(stallMax, s.stallMaxMs);
    stallMax = std::max(stallMax, s.carrierStallMs);
    prev = &s;
  }

  VpnEventProps props = VpnEventProps::object();
  if (auto p50 = percentile(rtt, 50)) {
    props["rtt_p50_ms"] = *p50;
    props["rtt_p95_ms"] = *percentile(rtt, 95);
  }
  if (!jitter.empty()) {
    double sum = 0;
    for (int64_t j : jitter) sum += static_cast<double>(j);
    props["jitter_ms"] = static_cast<int64_t>(std::round(sum / static_cast<double>(jitter.size())));
  }
  // Percentages need a steady window and at least 100 estimated packets, here 140000 bytes in both
  // directions together. With 1400000 bytes and 5 retransmits the estimate is 1000 packets and
  // retrans_pct is 0.5.
  if (steady) {
    const double packets =
        (static_cast<double>(rx) + static_cast<double>(tx)) / kQualityPacketBytes;
    if (packets >= kQualityMinPackets) {
      props["retrans_pct"] =
          qualityRound2(std::min(100.0, static_cast<double>(retrans) * 100.0 / packets));
    }
    // Loss is set against sent bytes alone and needs a kernel round trip somewhere in the window;
    // without one, loss_pct is left out instead of sent as 0.
    const double segments = static_cast<double>(tx) / kQualitySegmentBytes;
    if (kernelRtt && segments >= kQualityMinPackets) {
      props["loss_pct"] =
          qualityRound2(std::min(100.0, static_cast<double>(kernel) * 100.0 / segments));
    }
  }
  props["stalls"] = stalls;
  props["stall_max_ms"] = stallMax;
  props["link_drops"] = drops;
  props["carriers"] = last.carriers;
  if (final && steady) {
    props["rx_bytes"] = roundToMiB(rx);
    props["tx_bytes"] = roundToMiB(tx);
  }
  const auto span = std::chrono::duration_cast<std::chrono::seconds>(last.at - baseline.at).count();
  props["window_sec"] = std::max<int64_t>(0, span);
  props["final"] = final;
  return props;
}

Task<std::optional<VpnEventProps>> readKestrixQuality() { co_return std::nullopt; }

}  // namespace quelvo
