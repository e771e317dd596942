/*
 * Ties each kind of operation to its wire name, expected duration and message key, and reads and
 * writes the operation record. The three tables are indexed by the enum's numeric value, so they
 * must follow its order, and `other` must stay last, just past their end. Reading needs only a
 * kind; the remaining fields may be absent.
 */
#include "models/service_operation.h"

#include <array>
#include <nlohmann/json.hpp>

#include "models/lenient_text.h"
#include "models/wire_name_table.h"

namespace quelvo {
namespace {

// Indexed by member; `other` has no name of its own: it is what any other name reads as.
constexpr MemberNames<5> kKindNames{"restart", "redeploy", "reinstall", "change_location",
                                    "change_ip"};
// Indexed the same way; `other` expects 300 seconds and shows "op_other".
constexpr std::array<int, 5> kExpectedSeconds{120, 300, 0, 120, 60};
constexpr MemberNames<5> kMessageKeys{"op_restart", "op_redeploy", "op_reinstall",
                                      "op_change_location", "op_change_ip"};

}  // namespace

std::string_view wireName(ServiceOperationKind kind) {
  return memberName(kKindNames, kind, "other");
}

std::chrono::seconds expectedDuration(ServiceOperationKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  // changeLocation is index 3 and gives 120; `other` is index 5, outside the table, and gives 300.
  // The zero for reinstall stands for no expectation.
  return std::chrono::seconds(i < kExpectedSeconds.size() ? kExpectedSeconds[i] : 300);
}

ServiceOperationKind ServiceOperationKindParser::parse(std::string_view text) {
  return memberNamed<ServiceOperationKind>(kKindNames, text).value_or(ServiceOperationKind::other);
}

std::string ServiceOperation::messageKey() const {
  // The phase changes the message only for a restart, and only when it matches exactly.
  if (kind == ServiceOperationKind::restart && phase == "starting_services")
    return "op_restart_starting";
  return std::string(memberName(kMessageKeys, kind, "op_other"));
}

std::optional<ServiceOperation> ServiceOperation::fromJson(const RecordJson& value) {
  using namespace record_json;
  if (!value.is_object()) return std::nullopt;
  const std::string kind = trimText(text(member(value, "kind")));
  if (kind.empty()) return std::nullopt;
  ServiceOperation op;
  // An unknown kind still yields an operation. Its original name is not kept, so toJson writes
  // "other" for it.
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
  // Unset fields are left out, and fromJson reads their absence back as the same unset state.
  if (since) out["since"] = isoUtcFine(*since);
  if (!phase.empty()) out["phase"] = phase;
  return out;
}

}  // namespace quelvo
