#include "services/my_vpn/events/connection_events.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "channels/method_result.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/microtask.h"
#include "foundation/regex.h"
#include "models/lenient_text.h"
#include "services/my_api/app_error_metadata.h"
#include "services/my_vpn/connection_failure_memory.h"
#include "services/my_vpn/protocols/kestrix_attempt_facts.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

namespace {

constexpr Logger kLog("EVENTS");
constexpr const char* kKestrixWire = "quelvo-kestrix";
constexpr auto kJournalStampSlack = std::chrono::seconds(2);
constexpr auto kLineTimeAhead = std::chrono::seconds(86'400);
constexpr size_t kCarrierCauseChars = 1'048'576;
constexpr std::string_view kCarrierGaveUp =
    "carrier retry closed: profile exchange kept failing temporarily";

struct State {
  bool sessionOpen = false;
  std::optional<std::string> sessionServiceId;
  std::string sessionProtocol;
  WallTime sessionStart{};
  std::optional<std::string> systemStopMarker;
  std::shared_ptr<TunnelQualityMonitor> quality;
  bool qualityStarted = false;
  std::map<std::string, WallTime> reconnectingSince;
  std::map<std::string, WallTime> reconnectingSent;
  std::map<std::string, VpnEventProps> appErrorsSeen;
  JournalReader readJournal = [] { return KestrixVPNProtocol::diagnostics(); };
};

State& state() {
  static State s;
  return s;
}

bool hooksInstalled = false;
UncaughtExceptionHandler previousHandler = nullptr;

WallTime now() { return scheduler().wallNow(); }

// ---- patterns ----

struct Patterns {
  Regex bearer;
  Regex namedSecret;
  Regex secretWords;
  Regex stamp;
};

// Outside text may be any bytes: as UTF-8 patterns a line with invalid UTF-8 matched nothing, so
// its secrets went out unscrubbed.
const Patterns& patterns() {
  const RegexOptions caseless{.caseless = true, .raw = true};
  const RegexOptions bytes{.raw = true};
  static const Patterns compiled{
      Regex::compile("\\b(bearer)\\s+\\S+", caseless).value(),
      Regex::compile("\\b(token|key|password|secret)\\s*[=:]\\s*\\S+", caseless).value(),
      Regex::compile("private|secret|passw|token|bearer|cookie|authoriz|seed|-----begin|://|"
                     "\\bkey\\s*[=:]",
                     caseless)
          .value(),
      Regex::compile("^(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2}) ", bytes).value()};
  return compiled;
}

bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// \w as the e-mail pattern reads it; bytes of multi-byte characters count as word characters.
bool isWord(unsigned char c) {
  return isAsciiDigit(c) || isAsciiLetter(c) || c == '_' || c >= 0x80;
}
bool isLocalChar(unsigned char c) { return isWord(c) || c == '.' || c == '+' || c == '-'; }
bool isHostChar(unsigned char c) { return isWord(c) || c == '-'; }
bool isDomainChar(unsigned char c) { return isWord(c) || c == '.' || c == '-'; }
bool isRunChar(unsigned char c) {
  return isAsciiDigit(c) || isAsciiLetter(c) || c == '+' || c == '/' || c == '=' || c == '_' ||
         c == '-';
}

bool isKeyLike(std::string_view text) {
  bool digit = false;
  bool letter = false;
  for (const unsigned char c : text) {
    digit = digit || isAsciiDigit(c);
    letter = letter || isAsciiLetter(c);
  }
  return digit && letter;
}

// "[\w.+\-]+@[\w\-]+\.[\w.\-]+" in one pass: the host part never holds "." and "@" is in no
// part, so the leftmost match of each "@" is found without trying every start.
std::string replaceEmails(std::string_view text) {
  std::string out;
  size_t copied = 0;
  size_t from = 0;
  while (true) {
    const size_t at = text.find('@', from);
    if (at == std::string_view::npos) break;
    size_t start = at;
    while (start > copied && isLocalChar(static_cast<unsigned char>(text[start - 1]))) --start;
    size_t end = at + 1;
    while (end < text.size() && isHostChar(static_cast<unsigned char>(text[end]))) ++end;
    const bool hasHost = end > at + 1;
    bool matched = false;
    if (start < at && hasHost && end < text.size() && text[end] == '.') {
      size_t domainEnd = end + 1;
      while (domainEnd < text.size() && isDomainChar(static_cast<unsigned char>(text[domainEnd]))) {
        ++domainEnd;
      }
      if (domainEnd > end + 1) {
        out.append(text.substr(copied, start - copied));
        out.append("<email>");
        copied = domainEnd;
        from = domainEnd;
        matched = true;
      }
    }
    if (!matched) from = at + 1;
  }
  out.append(text.substr(copied));
  return out;
}

// "[A-Za-z0-9+/=_\-]{24,}" runs that hold a digit and a letter.
std::string replaceKeyLikeRuns(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (!isRunChar(static_cast<unsigned char>(text[i]))) {
      out.push_back(text[i++]);
      continue;
    }
    size_t end = i;
    while (end < text.size() && isRunChar(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view run = text.substr(i, end - i);
    out.append(run.size() >= 24 && isKeyLike(run) ? std::string_view("<redacted>") : run);
    i = end;
  }
  return out;
}

bool holdsKeyLikeRun(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && isRunChar(static_cast<unsigned char>(text[end]))) ++end;
    if (end - i >= 24 && isKeyLike(text.substr(i, end - i))) return true;
    i = end + 1;
  }
  return false;
}

bool unusableLine(std::string_view line) {
  return patterns().secretWords.matches(line) || holdsKeyLikeRun(line);
}

// The first n characters (code points) of a text.
std::string firstChars(std::string_view text, size_t n) {
  size_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == n) break;
      ++count;
    }
    ++i;
  }
  return std::string(text.substr(0, i));
}

std::string cut(std::string_view text, size_t n) {
  return *ConnectionEvents::_cap(std::string(text), n);
}

std::string withoutStamp(std::string_view line) {
  if (const auto m = patterns().stamp.match(line)) return std::string(line.substr(m->end()));
  return std::string(line);
}

// ---- readers with their limits ----

Task<std::optional<std::string>> network() {
  if (!ConnectionEvents::enabled.on()) co_return std::nullopt;
  try {
    // Our handle keeps the read alive while we wait: the limit holds it only weakly.
    auto read = vpnNeighbours().detectNetworkType();
    auto answer = withTimeout(read, kEventsNetworkLimit);
    co_return co_await answer;
  } catch (...) {
    co_return std::nullopt;
  }
}

Task<std::vector<std::string>> journal() {
  if (!ConnectionEvents::enabled.on()) co_return std::vector<std::string>{};
  try {
    auto& reader = state().readJournal;
    if (!reader) co_return std::vector<std::string>{};
    auto read = reader();
    auto answer = withTimeout(read, kEventsJournalLimit);
    auto lines = co_await answer;
    co_return lines ? std::move(*lines) : std::vector<std::string>{};
  } catch (...) {
    co_return std::vector<std::string>{};
  }
}

Task<std::optional<VpnEventProps>> noQuality() { co_return std::nullopt; }

Task<void> sendFromMonitor(std::string name, VpnEventProps props, std::optional<std::string> owner,
                           std::function<bool()> isCurrent) {
  auto send = ConnectionEvents::_send(std::move(name), std::move(props), std::move(owner),
                                      std::move(isCurrent));
  co_await send;
}

std::shared_ptr<TunnelQualityMonitor> newQualityMonitor(std::optional<std::string> owner,
                                                        std::function<bool()> isCurrent) {
  QualityMonitorParts parts;
  parts.now = [] { return now(); };
  parts.network = [] { return network(); };
  parts.readQuality = [] { return noQuality(); };
  parts.send = [owner, isCurrent](std::string name, VpnEventProps props) {
    spawn(sendFromMonitor(std::move(name), std::move(props), owner, isCurrent), "events");
  };
  try {
    if (auto monitor = vpnNeighbours().newQualityMonitor(std::move(parts))) return monitor;
  } catch (...) {
    kLog.debug("quality monitor not made: {}", describeCurrentException().logLine());
  }
  return std::make_shared<TunnelQualityMonitor>();
}

std::shared_ptr<TunnelQualityMonitor>& currentQuality() {
  auto& s = state();
  if (!s.quality) s.quality = newQualityMonitor(std::nullopt, nullptr);
  return s.quality;
}

bool qualityOn() { return TunnelQualityMonitor::enabled.on() && ConnectionEvents::enabled.on(); }

Task<VpnEventProps> connectedQuality() {
  if (!qualityOn()) co_return VpnEventProps::object();
  try {
    auto monitor = currentQuality();
    auto stages = monitor->connectStages();
    auto answer = withTimeout(stages, kEventsQualityLimit);
    auto result = co_await answer;
    if (result && result->is_object()) co_return std::move(*result);
  } catch (...) {
  }
  co_return VpnEventProps::object();
}

void openSession(std::optional<std::string> serviceId, std::string protocol,
                 std::optional<std::string> owner, std::function<bool()> isCurrent) {
  auto& s = state();
  s.sessionOpen = true;
  s.sessionServiceId = serviceId;
  s.sessionProtocol = protocol;
  s.sessionStart = now();
  s.systemStopMarker.reset();
  if (s.quality) s.quality->stop();
  s.quality = newQualityMonitor(std::move(owner), std::move(isCurrent));
  s.qualityStarted = false;
  if (protocol == kKestrixWire && qualityOn()) {
    s.quality->start(serviceId.value_or(""));
    s.qualityStarted = true;
  }
}

bool refusedPermission(const std::string& detail) {
  return detail.find("VPN_PERMISSION_DENIED") != std::string::npos ||
         detail.find("SYSTEM_EXTENSION_APPROVAL_REQUIRED") != std::string::npos ||
         lowerAscii(detail).find("vpn permission denied") != std::string::npos;
}

// Free texts from the daemon and the engine can quote profile lines: scrubbed, then capped.
std::optional<std::string> scrubbedDetail(const std::optional<std::string>& detail) {
  if (!detail) return std::nullopt;
  return ConnectionEvents::_cap(ConnectionEvents::scrub(*detail), kEventDetailChars);
}

std::string key(const std::optional<std::string>& serviceId) { return serviceId.value_or(""); }

VpnEventProps idOrNull(const std::optional<std::string>& value) {
  return value ? VpnEventProps(*value) : VpnEventProps();
}

void recordFailureLater() { spawn(ConnectionFailureMemory::recordFailure(), "events"); }

std::string errorTextOf(const std::exception_ptr& error) {
  const auto text = describeException(error);
  return text.what.empty() ? text.type : text.type + ": " + text.what;
}

bool isPlatformException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const PlatformException&) {
    return true;
  } catch (...) {
    return false;
  }
}

void reportUncaught(std::exception_ptr error, std::string_view tag) {
  if (previousHandler != nullptr) previousHandler(error, tag);
  try {
    if (isPlatformException(error)) {
      spawn(ConnectionEvents::appError(errorTextOf(error), "platform", "unhandled_platform_error"),
            "events");
    } else {
      spawn(ConnectionEvents::appError(errorTextOf(error), std::string(kToolkitErrorOrigin),
                                       std::string(kToolkitErrorCode)),
            "events");
    }
  } catch (...) {
    // The report of an error never raises another.
  }
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from <= text.size()) {
    const size_t end = text.find('\n', from);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(from));
      break;
    }
    lines.emplace_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

}  // namespace

// ---- texts ----

std::string ConnectionEvents::scrub(std::string_view text) {
  const auto& p = patterns();
  std::string out = replaceEmails(text);
  out = p.bearer.replace(out, [](const RegexMatch& m) { return m.group(1) + " <redacted>"; });
  out = p.namedSecret.replace(out, [](const RegexMatch& m) { return m.group(1) + "=<redacted>"; });
  return replaceKeyLikeRuns(out);
}

std::optional<std::string> ConnectionEvents::_cap(const std::optional<std::string>& text,
                                                  size_t n) {
  if (!text) return std::nullopt;
  return firstChars(trimText(*text), n);
}

std::optional<WallTime> ConnectionEvents::_lineTime(std::string_view line, WallTime at) {
  const auto m = patterns().stamp.match(line);
  if (!m) return std::nullopt;
  const auto number = [&](size_t group) { return std::stoi(m->group(group)); };
  const std::time_t nowSeconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&nowSeconds, &local);
  const auto dated = [&](int year) -> std::optional<WallTime> {
    std::tm t{};
    t.tm_year = year;
    t.tm_mon = number(1) - 1;
    t.tm_mday = number(2);
    t.tm_hour = number(3);
    t.tm_min = number(4);
    t.tm_sec = number(5);
    t.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&t);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds);
  };
  auto time = dated(local.tm_year);
  if (time && *time - at > kLineTimeAhead) time = dated(local.tm_year - 1);
  return time;
}

std::string ConnectionEvents::journalExcerpt(const std::vector<std::string>& lines,
                                             std::optional<WallTime> since, size_t limit) {
  std::vector<std::string> kept;
  for (const auto& raw : lines) {
    const std::string line = trimText(raw);
    if (line.empty() || unusableLine(line)) continue;
    kept.push_back(firstChars(line, kJournalLineChars));
  }
  const WallTime at = now();
  bool stamped = false;
  if (since) {
    for (const auto& line : kept) stamped = stamped || _lineTime(line, at).has_value();
  }
  std::vector<std::string> chosen;
  if (!since || !stamped) {
    const size_t from = kept.size() > kJournalTailLines ? kept.size() - kJournalTailLines : 0;
    chosen.assign(kept.begin() + static_cast<std::ptrdiff_t>(from), kept.end());
  } else {
    const WallTime earliest = *since - kJournalStampSlack;
    for (const auto& line : kept) {
      const auto time = _lineTime(line, at);
      if (time && *time >= earliest) chosen.push_back(line);
    }
  }
  size_t total = 0;
  size_t first = chosen.size();
  while (first > 0) {
    const size_t add = chosen[first - 1].size() + (first == chosen.size() ? 0 : 1);
    if (total + add > limit) break;
    total += add;
    --first;
  }
  return joinLines(
      std::vector<std::string>(chosen.begin() + static_cast<std::ptrdiff_t>(first), chosen.end()));
}

std::optional<std::string> ConnectionEvents::stopReason(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (unusableLine(*it)) continue;
    const std::string line = trimText(withoutStamp(trimText(*it)));
    if (const size_t at = line.find("stopping: "); at != std::string::npos) {
      std::string reason = line.substr(at + 10);
      if (const size_t memory = reason.find(", memory "); memory != std::string::npos) {
        reason.resize(memory);
      }
      return cut(reason, kEventDetailChars);
    }
    if (line.find("revoked") != std::string::npos ||
        line.find("carrier down") != std::string::npos) {
      return cut(line, kEventDetailChars);
    }
  }
  return std::nullopt;
}

std::optional<std::string> ConnectionEvents::carrierCause(const std::vector<std::string>& lines,
                                                          std::optional<WallTime> since) {
  constexpr std::string_view kCause = "carrier down, cause ";
  const auto excerpt = splitLines(journalExcerpt(lines, since, kCarrierCauseChars));
  for (auto it = excerpt.rbegin(); it != excerpt.rend(); ++it) {
    const size_t at = it->find(kCause);
    if (at == std::string::npos) continue;
    std::string cause = it->substr(at + kCause.size());
    if (const size_t first = cause.find(", first cause"); first != std::string::npos) {
      cause.resize(first);
    }
    return cause;
  }
  return std::nullopt;
}

// ---- recording ----

Task<void> ConnectionEvents::_send(std::string name, VpnEventProps props,
                                   std::optional<std::string> owner,
                                   std::function<bool()> isCurrent) {
  // Nothing would be recorded: the neighbours are not asked either.
  if (!enabled.on()) co_return;
  try {
    if (isCurrent && !isCurrent()) co_return;
    VpnEventProps kept = VpnEventProps::object();
    if (props.is_object()) {
      for (auto it = props.begin(); it != props.end(); ++it) {
        const auto& value = it.value();
        if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) {
          continue;
        }
        kept[it.key()] = value;
      }
    }
    const auto correlation = vpnNeighbours().nopayPropsFor(name);
    if (correlation.is_object()) {
      for (auto it = correlation.begin(); it != correlation.end(); ++it)
        kept[it.key()] = it.value();
    }
    const nlohmann::json normalised = AppErrorMetadata::forEvent(name, nlohmann::json(kept));
    // Back in the order the properties were given; normalising only adds or rewrites members.
    VpnEventProps ordered = VpnEventProps::object();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (normalised.contains(it.key())) ordered[it.key()] = VpnEventProps(normalised[it.key()]);
    }
    for (auto it = normalised.begin(); it != normalised.end(); ++it) {
      if (!ordered.contains(it.key())) ordered[it.key()] = VpnEventProps(it.value());
    }
    if (name == "app_error") {
      auto record = TrialOfferAnalytics::recordAnywhere(name, std::move(ordered));
      co_await record;
    } else if (owner) {
      auto record = TrialOfferAnalytics::recordEventForOwner(*owner, name, std::move(ordered));
      co_await record;
    } else {
      auto record = TrialOfferAnalytics::recordEvent(name, std::move(ordered));
      co_await record;
    }
  } catch (...) {
    kLog.debug("connection event {} not recorded: {}", name, describeCurrentException().logLine());
  }
}

Task<void> ConnectionEvents::connectAttempt(AccountRequestScope scope, std::string attemptId,
                                            std::optional<std::string> owner,
                                            std::optional<std::string> detail,
                                            std::function<bool()> isCurrent,
                                            std::function<bool()> stillLatest, int64_t port,
                                            std::string protocol, ConnectResultReason reason,
                                            std::optional<std::string> serviceId,
                                            WallTime startedAt, bool success) {
  try {
    const auto current = [&] {
      return scope.isCurrentNativeSession() && (!isCurrent || isCurrent());
    };
    const auto latest = [&] { return !stillLatest || stillLatest(); };
    if (!current()) co_return;
    const bool premium = protocol == kKestrixWire;
    const std::string reasonText = reasonName(reason);
    VpnEventProps props = {{"service_id", idOrNull(serviceId)},
                           {"attempt_id", attemptId},
                           {"protocol", protocol},
                           {"port", port},
                           {"reason", reasonText}};
    if (premium) props["port_choice"] = KestrixAttemptFacts::portChoice(key(serviceId));
    if (!success) {
      props["detail"] = idOrNull(scrubbedDetail(detail));
      if (premium) {
        props["error_code"] = KestrixAttemptFacts::errorCode(detail);
        props["ssh_silent_cut"] = idOrNull(KestrixAttemptFacts::sshSilentCut(detail));
        props["start_failure"] = idOrNull(KestrixVPNProtocol::androidStartFailureOf(detail));
      }
    }
    auto readNetwork = network();
    props["network"] = idOrNull(co_await readNetwork);
    if (!current()) co_return;
    if (success && premium) {
      auto readStages = connectedQuality();
      const auto stages = co_await readStages;
      if (!current()) co_return;
      for (auto it = stages.begin(); it != stages.end(); ++it) props[it.key()] = it.value();
    }
    if (!success && premium && reason != ConnectResultReason::superseded && latest()) {
      auto readJournal = journal();
      const auto lines = co_await readJournal;
      if (!current()) co_return;
      if (latest()) {
        const auto excerpt = journalExcerpt(lines, startedAt);
        if (!excerpt.empty()) props["journal"] = excerpt;
      }
    }
    const std::function<bool()> stillCurrent = [scope, isCurrent] {
      return scope.isCurrentNativeSession() && (!isCurrent || isCurrent());
    };
    if (success) openSession(serviceId, protocol, owner, stillCurrent);
    if (!success && reason != ConnectResultReason::superseded) recordFailureLater();
    if (!success && detail && refusedPermission(*detail)) {
      VpnEventProps denied = {{"service_id", idOrNull(serviceId)},
                              {"protocol", protocol},
                              {"detail", idOrNull(scrubbedDetail(detail))}};
      auto send = _send("vpn_permission_denied", std::move(denied), owner, stillCurrent);
      co_await send;
    }
    auto send =
        _send(success ? "connected" : "connect_failed", std::move(props), owner, stillCurrent);
    co_await send;
  } catch (...) {
    kLog.debug("connect attempt not reported: {}", describeCurrentException().logLine());
  }
}

Task<void> ConnectionEvents::disconnected(std::string protocol,
                                          std::optional<std::string> serviceId,
                                          DisconnectSource source, bool split) {
  try {
    auto& s = state();
    const bool hadSession = s.sessionOpen;
    WallTime start{};
    if (hadSession) {
      serviceId = s.sessionServiceId;
      protocol = s.sessionProtocol;
      start = s.sessionStart;
    } else {
      if (!serviceId && !split) co_return;
      if (serviceId && s.systemStopMarker == serviceId) {
        s.systemStopMarker.reset();
        co_return;
      }
    }
    auto old = currentQuality();
    const bool oldStarted = s.qualityStarted;
    s.quality = newQualityMonitor(std::nullopt, nullptr);
    s.qualityStarted = false;
    s.sessionOpen = false;
    s.sessionServiceId.reset();
    s.sessionProtocol.clear();
    if (source == DisconnectSource::system) {
      s.systemStopMarker = serviceId;
    } else {
      s.systemStopMarker.reset();
    }

    const bool premium = protocol == kKestrixWire;
    std::optional<QualityFinish> finished;
    if (hadSession && premium && oldStarted && old->serviceId()) {
      try {
        auto finish = old->finish();
        finished = co_await finish;
      } catch (...) {
      }
    }
    old->stop();

    VpnEventProps props = {{"source", std::string(disconnect_source::wire(source))},
                           {"service_id", idOrNull(serviceId)},
                           {"protocol", protocol}};
    if (split) props["split"] = true;
    if (hadSession) {
      props["session_sec"] =
          std::chrono::duration_cast<std::chrono::seconds>(now() - start).count();
    }
    auto readNetwork = network();
    props["network"] = idOrNull(co_await readNetwork);

    std::optional<std::string> lastErrorCode = finished ? finished->lastErrorCode : std::nullopt;
    if (source == DisconnectSource::system && premium) {
      auto readJournal = journal();
      const auto lines = co_await readJournal;
      const std::optional<WallTime> since =
          hadSession ? std::optional<WallTime>(start) : std::nullopt;
      props["reason"] = idOrNull(stopReason(lines));
      const auto excerpt = journalExcerpt(lines, since);
      if (!excerpt.empty()) props["journal"] = excerpt;
      if (!lastErrorCode) {
        if (const auto cause = carrierCause(lines, since)) {
          lastErrorCode = vpnNeighbours().kestrixLastErrorCode(*cause);
        }
      }
    }
    if (premium) {
      props["last_error_code"] = idOrNull(lastErrorCode);
      if (finished && finished->batteryOptOn) props["battery_opt_on"] = *finished->batteryOptOn;
    }
    auto send = _send("disconnected", std::move(props));
    co_await send;
  } catch (...) {
    kLog.debug("disconnect not reported: {}", describeCurrentException().logLine());
  }
}

Task<void> ConnectionEvents::connectStuck(std::string protocol,
                                          std::optional<int64_t> reconnectingSec, bool retried,
                                          std::optional<std::string> serviceId, int64_t waitedSec) {
  recordFailureLater();
  VpnEventProps props = {{"service_id", idOrNull(serviceId)},
                         {"protocol", protocol},
                         {"waited_sec", waitedSec},
                         {"retried", retried}};
  if (reconnectingSec) props["reconnecting_sec"] = *reconnectingSec;
  auto readNetwork = network();
  props["network"] = idOrNull(co_await readNetwork);
  auto send = _send("connect_stuck", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::tunnelNoTraffic(std::string action, std::string protocol,
                                             std::optional<std::string> serviceId,
                                             std::optional<int64_t> nextRetrySec,
                                             std::optional<std::string> trigger) {
  recordFailureLater();
  VpnEventProps props = {{"service_id", idOrNull(serviceId)},
                         {"protocol", protocol},
                         {"action", action},
                         {"trigger", idOrNull(trigger)}};
  if (nextRetrySec) props["next_retry_sec"] = *nextRetrySec;
  auto readNetwork = network();
  props["network"] = idOrNull(co_await readNetwork);
  auto send = _send("tunnel_no_traffic", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::tunnelReconnecting(std::string protocol,
                                                std::optional<std::string> serviceId) {
  auto& s = state();
  const std::string id = key(serviceId);
  const WallTime at = now();
  s.reconnectingSince[id] = at;
  if (const auto sent = s.reconnectingSent.find(id);
      sent != s.reconnectingSent.end() && at - sent->second < kReconnectingEventGap) {
    s.reconnectingSince.erase(id);
    co_return;
  }
  s.reconnectingSent[id] = at;
  VpnEventProps props = {{"service_id", idOrNull(serviceId)}, {"protocol", protocol}};
  auto readNetwork = network();
  props["network"] = idOrNull(co_await readNetwork);
  auto send = _send("tunnel_reconnecting", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::tunnelRestored(std::string protocol,
                                            std::optional<std::string> serviceId) {
  auto& s = state();
  const auto since = s.reconnectingSince.find(key(serviceId));
  if (since == s.reconnectingSince.end()) co_return;
  const WallTime from = since->second;
  s.reconnectingSince.erase(since);
  VpnEventProps props = {
      {"service_id", idOrNull(serviceId)},
      {"protocol", protocol},
      {"gap_sec", std::chrono::duration_cast<std::chrono::seconds>(now() - from).count()}};
  auto readNetwork = network();
  props["network"] = idOrNull(co_await readNetwork);
  auto send = _send("tunnel_restored", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::tunnelSparedOffline(std::string by, std::string deviceOffline,
                                                 std::string protocol,
                                                 std::optional<std::string> serviceId) {
  VpnEventProps props = {{"service_id", idOrNull(serviceId)},
                         {"protocol", protocol},
                         {"device_offline", deviceOffline},
                         {"by", by}};
  auto readNetwork = network();
  props["network"] = idOrNull(co_await readNetwork);
  auto send = _send("tunnel_spared_offline", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::protocolSwitched(std::string by, std::string from,
                                              std::optional<std::string> serviceId,
                                              std::string to) {
  if (from == to) co_return;
  VpnEventProps props = {{"service_id", idOrNull(serviceId)},
                         {"protocol", to},
                         {"from", from},
                         {"to", to},
                         {"by", by}};
  auto send = _send("protocol_switched", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::kestrixKeyRotated(std::optional<std::string> serviceId) {
  VpnEventProps props = {{"service_id", idOrNull(serviceId)}, {"protocol", kKestrixWire}};
  auto send = _send("kestrix_key_rotated", std::move(props));
  co_await send;
}

Task<bool> ConnectionEvents::kestrixRestartRequested() {
  auto readJournal = journal();
  const auto lines = co_await readJournal;
  const std::string excerpt = journalExcerpt(lines, now() - kRestartJournalWindow);
  const size_t gaveUp = excerpt.rfind(kCarrierGaveUp);
  if (gaveUp == std::string::npos) co_return false;
  const size_t ready = excerpt.rfind("carrier ready");
  co_return ready == std::string::npos || ready < gaveUp;
}

Task<void> ConnectionEvents::tunnelNetworkCheck(VpnEventProps props) {
  if (!props.is_object()) props = VpnEventProps::object();
  auto readNetwork = network();
  props["network"] = idOrNull(co_await readNetwork);
  auto send = _send("tunnel_network_check", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::connectionCheckCompleted(ConnectionCheckResult result,
                                                      std::optional<std::string> network) {
  try {
    const auto step = [](CheckStep s) {
      return s == CheckStep::passed ? "ok" : s == CheckStep::failed ? "fail" : "skip";
    };
    VpnEventProps props = {{"service_id", idOrNull(result.serviceId)},
                           {"protocol", result.protocol},
                           {"verdict", result.verdict},
                           {"advice", result.advice},
                           {"took_ms", result.tookMs},
                           {"without_vpn", step(result.withoutVpn)},
                           {"tunnel", step(result.tunnel)},
                           {"dns", step(result.dns)},
                           {"egress", step(result.egress)},
                           {"failed_step", idOrNull(result.failedStep)}};
    if (result.dnsScope != "unknown") props["dns_scope"] = result.dnsScope;
    if (result.adapter == TunnelAdapterState::noAddress) props["adapter"] = "noAddress";
    if (result.adapter == TunnelAdapterState::noDns) props["adapter"] = "noDns";
    props["exit_country"] = idOrNull(result.exitCountry);
    if (result.tunnel == CheckStep::passed && result.leak != CheckLeak::detected &&
        !result.splitOthersDirect) {
      props["exit_ip"] = idOrNull(result.exitIp);
    }
    if (result.leak != CheckLeak::unknown) props["leak"] = result.leak == CheckLeak::detected;
    if (result.leak == CheckLeak::detected) props["leak_reason"] = idOrNull(result.leakReason);
    if (result.splitOthersDirect) props["split_others_direct"] = true;
    props["relay"] = idOrNull(result.relay);
    props["network"] = idOrNull(network);
    auto send = _send("connection_check_completed", std::move(props));
    co_await send;
  } catch (...) {
    kLog.debug("connection check not reported: {}", describeCurrentException().logLine());
  }
}

Task<void> ConnectionEvents::splitConnectFailed(std::optional<std::string> detail,
                                                std::string reason, int64_t rules) {
  VpnEventProps props = {{"reason", reason},
                         {"rules", rules},
                         {"protocol", "xray"},
                         {"detail", idOrNull(scrubbedDetail(detail))}};
  auto readNetwork = network();
  props["network"] = idOrNull(co_await readNetwork);
  auto send = _send("split_connect_failed", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::appError(std::string error, std::string where, std::string code,
                                      std::optional<std::string> stack) {
  try {
    const std::string text = *_cap(scrub(error), kAppErrorTextChars);
    const std::string errorKey = where + "|" + text;
    auto& seen = state().appErrorsSeen;
    const auto previous = seen.find(errorKey);
    const bool repeated = previous != seen.end();
    int64_t index = 0;
    std::string firstSeen = isoUtc(now());
    if (repeated) {
      index = previous->second.value("occurrence_index", int64_t{0});
      firstSeen = previous->second.value("first_seen_at", firstSeen);
    }
    VpnEventProps props = {
        {"error", text}, {"code", code}, {"where", *_cap(where, kAppErrorWhereChars)}};
    if (!repeated && stack) {
      auto lines = splitLines(*stack);
      if (lines.size() > kAppErrorStackLines) lines.resize(kAppErrorStackLines);
      props["stack"] = *_cap(scrub(joinLines(lines)), kAppErrorStackChars);
    }
    props["occurrence_count"] = 1;
    props["occurrence_index"] = index + 1;
    props["repeated"] = repeated;
    props["first_seen_at"] = firstSeen;
    props["last_seen_at"] = isoUtc(now());
    seen[errorKey] = props;
    auto send = _send("app_error", std::move(props));
    co_await send;
  } catch (...) {
    kLog.debug("app error not reported: {}", describeCurrentException().logLine());
  }
}

void ConnectionEvents::installErrorHooks() {
  if (hooksInstalled) return;
  hooksInstalled = true;
  // The toolkit's and the platform's uncaught errors both end in the foundation's handler.
  previousHandler = setUncaughtExceptionHandler(reportUncaught);
}

bool ConnectionEvents::sessionOpen() { return state().sessionOpen; }

const std::optional<std::string>& ConnectionEvents::sessionServiceId() {
  return state().sessionServiceId;
}

void ConnectionEvents::setJournalReader(JournalReader reader) {
  state().readJournal = std::move(reader);
}

void ConnectionEvents::resetForTest() {
  if (hooksInstalled) setUncaughtExceptionHandler(previousHandler);
  hooksInstalled = false;
  previousHandler = nullptr;
  state() = State{};
}

}  // namespace quelvo
