#include "models/service_operation.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "models/lenient_text.h"
#include "models/wire_name_table.h"

namespace quelvo {
namespace {

// Indexed by member; `other` has no name of its own: it is what any other name reads as.
constexpr MemberNames<5> kKindNames{"restart", "redeploy", "reinstall", "change_location",
                                    "change_ip"};

// UTC with milliseconds, and microseconds added when there are any.
std::string isoUtcFine(std::chrono::system_clock::time_point time) {
  const auto micros =
      std::chrono::floor<std::chrono::microseconds>(time.time_since_epoch()).count();
  const int64_t extra = ((micros % 1000) + 1000) % 1000;
  std::string text = isoUtc(time);
  if (extra != 0) text.insert(text.size() - 1, fmt::format("{:03}", extra));
  return text;
}

}  // namespace

std::string_view wireName(ServiceOperationKind kind) {
  return memberName(kKindNames, kind, "other");
}

std::chrono::seconds expectedDuration(ServiceOperationKind kind) {
  switch (kind) {
    case ServiceOperationKind::restart:
      return std::chrono::seconds(120);
    case ServiceOperationKind::redeploy:
      return std::chrono::seconds(300);
    case ServiceOperationKind::reinstall:
      return std::chrono::seconds(0);
    case ServiceOperationKind::changeLocation:
      return std::chrono::seconds(120);
    case ServiceOperationKind::changeIp:
      return std::chrono::seconds(60);
    case ServiceOperationKind::other:
      break;
  }
  return std::chrono::seconds(300);
}

ServiceOperationKind ServiceOperationKindParser::parse(std::string_view text) {
  return memberNamed<ServiceOperationKind>(kKindNames, text).value_or(ServiceOperationKind::other);
}

std::string ServiceOperation::messageKey() const {
  switch (kind) {
    case ServiceOperationKind::restart:
      return phase == "starting_services" ? "op_restart_starting" : "op_restart";
    case ServiceOperationKind::redeploy:
      return "op_redeploy";
    case ServiceOperationKind::reinstall:
      return "op_reinstall";
    case ServiceOperationKind::changeLocation:
      return "op_change_location";
    case ServiceOperationKind::changeIp:
      return "op_change_ip";
    case ServiceOperationKind::other:
      break;
  }
  return "op_other";
}

std::optional<ServiceOperation> ServiceOperation::fromJson(const RecordJson& value) {
  using namespace record_json;
  if (!value.is_object()) return std::nullopt;
  const std::string kind = trimText(text(member(value, "kind")));
  if (kind.empty()) return std::nullopt;
  ServiceOperation op;
  op.kind = ServiceOperationKindParser::parse(kind);
  const std::string since = trimText(text(member(value, "since")));
  if (!since.empty()) {
    if (const auto parsed = parseLenientDate(since)) op.since = parsed->time;
  }
  op.phase = trimText(text(member(value, "phase")));
  return op;
}

RecordJson ServiceOperation::toJson() const {
  RecordJson out = RecordJson::object();
  out["kind"] = wireName(kind);
  if (since) out["since"] = isoUtcFine(*since);
  if (!phase.empty()) out["phase"] = phase;
  return out;
}

}  // namespace quelvo
