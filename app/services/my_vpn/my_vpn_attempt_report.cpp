// Every try of a connect that reached the daemon is reported once: the automatic fixer, the
// connection events, the diagnostics and, on success, the speed test. The report leaves a memory
// of the last attempt that the connection check and the assistant read.
#include "services/my_api/my_api.h"
#include "services/my_vpn/events/connection_events.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"
#include "services/vpn_diagnostics/vpn_diagnostics.h"

namespace quelvo {

namespace {

// Tests for a prefix: rfind with position 0 can match only at the start, so "free:12" passes while
// "my-free:12" and an absent id do not.
bool isFreeId(const std::optional<std::string>& id) { return id && id->rfind("free:", 0) == 0; }

}  // namespace

// Stores the attempt in the shared state first, then hands the same attempt id to the connection
// event and the diagnostics, so both can be matched to what the state remembers. There is no wait
// in between, so the stored fields always belong to one attempt.
void MyVPN::_reportConnectAttempt(const AccountRequestScope& scope,
                                  const std::optional<std::string>& owner, int64_t port,
                                  std::function<bool()> current, std::function<bool()> tryOwnership,
                                  VPNProtocolType protocol, const ConnectResult& result,
                                  const std::string& serviceId, WallTime startedAt) {
  // An overtaken try returns before anything is written, so the memory of the earlier attempt
  // stays as it was.
  if (!scope.isCurrentNativeSession() || !current()) return;
  auto& neighbours = myVpnConnectNeighbours();
  const std::string wire(wireName(protocol));
  neighbours.autofixRecordConnect(wire, result, serviceId);
  const std::string attemptId = VpnDiagnostics::newAttemptId();

  auto& s = state();
  // A success stores none here, which clears the code of an earlier failure and makes
  // oskelLocalFailureContext answer empty.
  s._lastAttemptFailureCode =
      result.isSuccess() ? std::nullopt : neighbours.oskelLocalFailureCode(result.message());
  s._lastAttemptId = attemptId;
  s._lastAttemptServiceId = serviceId;
  s._lastAttemptProtocol = protocol;
  s._lastAttemptAccountRevision = MyAPI::accountRevision().value();
  s._lastAttemptAt = scheduler().wallNow();
  s._lastAttemptResult = result;
  s._lastAttemptScope = scope;
  // This is the revision at report time. Once the intent revision moves on,
  // connectionCheckResultFor no longer returns this result.
  s._lastAttemptIntentRevision = s._intentRevision;

  spawn(ConnectionEvents::connectAttempt(scope, attemptId, owner, result.message(), current,
                                         tryOwnership, port, wire, result.reason(), serviceId,
                                         startedAt, result.isSuccess()),
        "connect attempt event");
  if (result.isSuccess()) neighbours.speedTestOnConnected(serviceId, wire);

  // Stays an empty function after a failure, so whoever receives it must test it before calling.
  std::function<bool()> stillActive;
  if (result.isSuccess()) {
    // Holding the shared pointer keeps this controller alive, so after a reset the comparison
    // below cannot match a new instance placed at the same address.
    const auto self = _instance();
    stillActive = [tryOwnership, self, serviceId, protocol] {
      return tryOwnership() && self == _instance() && self->activeServiceId == serviceId &&
             self->_selectedProtocol == protocol;
    };
  }
  neighbours.diagnosticsReportAttempt(scope, attemptId, bridgeOutcomeOf(result.reason()), owner,
                                      port, result.message(), current, wire, serviceId,
                                      stillActive);
}

std::optional<ConnectResult> MyVPN::connectionCheckResultFor(const std::string& serviceId,
                                                             VPNProtocolType protocol) {
  const auto& s = state();
  if (serviceId.empty() || !s._lastAttemptResult) return std::nullopt;
  // Free ids stand in for one another: an attempt on "free:a" also answers for "free:b". Other
  // services need the exact id.
  const bool sameService = s._lastAttemptServiceId == serviceId ||
                           (isFreeId(serviceId) && isFreeId(s._lastAttemptServiceId));
  if (!sameService || s._lastAttemptProtocol != protocol) return std::nullopt;
  if (!s._lastAttemptScope || !s._lastAttemptScope->isCurrentNativeSession()) return std::nullopt;
  if (s._lastAttemptIntentRevision != s._intentRevision || !s._lastAttemptAt) return std::nullopt;
  const auto age = scheduler().wallNow() - *s._lastAttemptAt;
  // The window is half open: 599 s still answers, 600 s does not, and a clock set back gives a
  // negative age and no answer.
  if (age < WallTime::duration::zero() || age >= kConnectionCheckWindow) return std::nullopt;
  return s._lastAttemptResult;
}

VPNProtocolType MyVPN::connectionCheckProtocol(const ActiveService* service,
                                               VPNProtocolType protocol) {
  if (!service) return protocol;
  // The asked protocol stands as the selected one, as at a connect.
  if (service->splitTunneling || corporateConnectUsesKestrix(*service, protocol)) {
    return VPNProtocolType::quelvoKestrix;
  }
  return protocol;
}

std::map<std::string, std::optional<std::string>> MyVPN::oskelLocalFailureContext(
    const std::string& tunnelState) {
  const auto& s = state();
  if (tunnelState == "connected" || !s._lastAttemptFailureCode) return {};
  // The intent revision is not compared here, so the failure context outlives a new intent as long
  // as protocol and account revision still match.
  if (s._lastAttemptProtocol != s._selectedProtocol ||
      s._lastAttemptAccountRevision != MyAPI::accountRevision().value() || !s._lastAttemptAt) {
    return {};
  }
  // Exactly 600 s still counts; a clock that went back does not empty it.
  if (scheduler().wallNow() - *s._lastAttemptAt > kConnectionCheckWindow) return {};
  std::map<std::string, std::optional<std::string>> context{
      {"error_code", s._lastAttemptFailureCode}, {"attempt_id", s._lastAttemptId}};
  // Without a service id the key is left out altogether, whereas attempt_id is always present and
  // may hold none.
  if (s._lastAttemptServiceId) context["service_id"] = *s._lastAttemptServiceId;
  return context;
}

std::optional<std::string> MyVPN::latestFreeSessionId() {
  const auto& s = state();
  // The active service takes precedence over the last attempt. With "free:saved" active and
  // "free:12" last tried, the loop skips the first and returns "free:12".
  for (const auto* id : {&s.activeServiceId, &s._lastAttemptServiceId}) {
    if (isFreeId(*id) && **id != "free:saved") return *id;
  }
  return std::nullopt;
}

}  // namespace quelvo
