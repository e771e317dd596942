/*
 * Maps refusals and failed updates to translation keys and fills in their placeholders. A
 * refusal's title and body share one key, so they always speak of the same cause. A failure's
 * title depends on its code alone, while its body also uses the rejection details and falls back
 * step by step to a general text.
 */
#include "features/protocol_ports/protocol_ports_strings.h"

namespace quelvo {
namespace {

// A named service wins over the reason, whatever the reason says. The body's key is this one plus
// "_body", as in "ports_refuse_dns_body", so a new key here needs both translations.
std::string refusalKey(const PortRefused& refused) {
  if (refused.service) return "ports_refuse_service";
  switch (refused.reason) {
    case PortRefusal::outOfRange:
      return "ports_refuse_range";
    case PortRefusal::ssh:
      return "ports_refuse_ssh";
    case PortRefusal::dns:
      return "ports_refuse_dns";
    case PortRefusal::system:
      break;
  }
  return "ports_refuse_system";
}

std::optional<std::string> nameOf(const std::optional<ProtocolKind>& kind) {
  if (!kind) return std::nullopt;
  return std::string(displayName(*kind));
}

}  // namespace

UserText refusalTitle(const PortRefused& refused, const std::string& typedPort) {
  if (refused.service) {
    return UserText::translated("ports_refuse_service",
                                {{"port", typedPort}, {"service", *refused.service}});
  }
  return UserText::translated(refusalKey(refused));
}

UserText refusalBody(const PortRefused& refused) {
  return UserText::translated(refusalKey(refused) + "_body");
}

std::string _serviceLabel(const std::optional<std::string>& word) {
  if (!word) return {};
  if (const auto kind = protocolKindFromKey(*word)) return std::string(displayName(*kind));
  return *word;
}

// Every branch sets both title and body, so the sheet has text to show even for a failure without
// code, details or message.
ProtocolPortsFailureText protocolPortsFailureText(
    const DataOrFailure<ProtocolPortsState>& failure) {
  const ProtocolPortsRejection* rejection = failure.detailsAs<ProtocolPortsRejection>();
  const std::optional<std::string>& code = failure.code();
  ProtocolPortsFailureText out;
  out.soft = code == "operation_running" || code == "protocol_ports_unavailable";
  if (code == "operation_running") {
    out.title = UserText::translated("ports_err_busy_title");
  } else if (code == "protocol_ports_unavailable") {
    out.title = UserText::translated("ports_unavailable_title");
  } else {
    out.title = UserText::translated("ports_err_title");
  }
  const std::optional<ProtocolPortsRejection> held =
      rejection != nullptr ? std::optional(*rejection) : std::nullopt;
  const auto key = protocolPortsErrorKey(code, held);
  const auto name = held ? nameOf(held->kind()) : std::nullopt;
  const auto other = held ? nameOf(held->otherKind()) : std::nullopt;
  // These three texts take no placeholders, so they are usable without a rejection.
  if (key == "ports_err_invalid_key" || key == "ports_err_operation_running" ||
      key == "ports_unavailable") {
    out.body = UserText::translated(*key);
  } else if (key && name && (*key != "ports_err_conflict" || other)) {
    // The text needs the protocol's name, and a conflict needs the other protocol's name too.
    // Without them the failure's own message is used instead of a sentence with gaps.
    out.body = UserText::translated(*key, {{"name", *name},
                                           {"other", other.value_or("")},
                                           {"service", _serviceLabel(held->service)}});
  } else if (failure.message()) {
    out.body = *failure.message();
  } else {
    out.body = UserText::translated("unexpected_error");
  }
  return out;
}

}  // namespace quelvo
