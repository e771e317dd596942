// One request line as the fake daemon received it, and one scripted answer to it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quelvo::fakes {

class FakeDaemon;

struct DaemonRequest {
  std::string line;        // as received, without the line feed
  nlohmann::json message;  // the parsed line (discarded when not JSON)
  bool valid = false;      // the line is a JSON object
  nlohmann::json id;       // "id" as sent (null when absent)
  std::string method;
  bool hasParams = false;  // the "params" key was present
  nlohmann::json params;   // its value (null when absent)
  int connection = 0;      // connections are numbered from 1 in accept order
  std::chrono::steady_clock::time_point at;

  // "id" as text: a string as it is, a number in decimal, else empty.
  std::string idText() const;
};

struct DaemonAnswer {
  std::vector<std::string> before;      // lines written first (event lines, garbage, blanks)
  std::optional<nlohmann::json> reply;  // the reply object; its "id" is the request's unless set
  std::optional<std::string> rawReply;  // or this text written verbatim as the reply line
  std::chrono::milliseconds delay{0};   // wait before writing anything
  bool close = false;                   // close the connection after writing
  bool subscribe = false;               // the connection receives every later event line
  // Computed after the delay, in place of reply/rawReply/close/subscribe (lines of `before` are
  // written first). Lets an answer reflect what happened while it waited.
  std::function<DaemonAnswer(FakeDaemon&)> then;

  // {"ok": true} with "data" when given.
  static DaemonAnswer ok();
  static DaemonAnswer ok(nlohmann::json data);
  // {"ok": false, "error": {"code": code, "message": message}}; any JSON values (numbers, null).
  static DaemonAnswer error(nlohmann::json code, nlohmann::json message);
  // The reply object exactly as given ("id" added when absent), e.g. {"ok": "true"}.
  static DaemonAnswer raw(nlohmann::json reply);
  // A reply line that is not JSON at all.
  static DaemonAnswer garbageLine(std::string text);
  static DaemonAnswer silence();
  static DaemonAnswer closeEarly();
  static DaemonAnswer later(std::chrono::milliseconds wait,
                            std::function<DaemonAnswer(FakeDaemon&)> fn);

  DaemonAnswer& event(const nlohmann::json& eventLine);  // an event line before the reply
  DaemonAnswer& garbage(std::string text);               // a raw line before the reply
  DaemonAnswer& after(std::chrono::milliseconds wait);
  DaemonAnswer& thenClose();
  DaemonAnswer& keepSubscribed();
};

using DaemonHandler = std::function<DaemonAnswer(const DaemonRequest&, FakeDaemon&)>;

// How the scripted tunnel behaves. Times are real (short) delays on the daemon's thread: the
// client under test measures time with its own clock.
struct TunnelScript {
  std::chrono::milliseconds connectTime{0};     // connecting -> connected
  std::chrono::milliseconds disconnectTime{0};  // disconnecting -> disconnected
  std::string failCode;                         // non-empty: every connect ends "failed" with it
  std::string failMessage = "the tunnel did not come up";
  bool refuseStop = false;  // "disconnect" is refused, the tunnel stays up
  std::string refuseStopCode = "busy";
  std::string refuseStopMessage = "the tunnel cannot be stopped now";
  bool requireSession = false;  // "connect" needs an "auth.login" first
  // A "connect" without a profile names a known service (its id, or part of its name or
  // location) and a protocol that service offers.
  bool requireKnownService = false;
};

// How the scripted trial tunnel behaves ("trial_start", "trial_state", "trial_deadline",
// "trial_stop", "trial_key"). Delays are real time on the daemon's thread.
struct TrialScript {
  std::chrono::milliseconds startDelay{0};
  // "trial_start" answers connected; otherwise "trial_state" reports connected from the
  // `connectAfterPolls`-th poll after the start on.
  bool connectedAtStart = true;
  int connectAfterPolls = 1;
  // Set: "trial_start" fails with this code (empty: a refusal without a code).
  std::optional<std::string> startError;
  std::string startErrorMessage = "the trial tunnel did not start";
  // "ok", or a malformed key reply: "bare" ("ssh-ed25519" alone), "rsa", "no_id".
  std::string keyMode = "ok";
};

struct DaemonProtocol {
  std::string name;
  std::string title;
  bool available = true;
  std::string reason;  // why not available; left out when empty
};

// What the daemon shows of a service it runs (its "status" only knows the service id otherwise).
struct DaemonServiceInfo {
  std::string name;
  std::string location;
  std::string endpoint;
  std::vector<std::string> protocols;  // what the service offers, best first; empty: any
  // Per protocol, where its server listens elsewhere than `endpoint` (VLESS on 443).
  std::map<std::string, std::string> endpoints;
};

}  // namespace quelvo::fakes
