/*
 * Plain records for the socket's requests and replies, each paired with a toJSON and a fromJSON
 * overload chosen by argument type. An encoder returns a new Json value; a decoder fills a record
 * the caller owns and returns an error, null on success, so the result must be checked before the
 * record is used. The list template at the end adds no decoding rules for the items: it calls the
 * single-record overload for each one.
 */
#pragma once
// The records that travel on the daemon control socket, as this client writes and reads them.
// Keys are written in field order; "left out when empty" keys are absent when empty.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/errors.h"
#include "internal/base/json.h"

namespace quelvovpn::ipc {

using base::Json;

struct ConnectParams {
  std::int64_t CompanyActivityVersion = 0;
  std::string Service;
  std::string Protocol;
  std::vector<std::string> DNS;
  std::vector<std::string> Routes;
  std::vector<std::string> ExcludeRoutes;
  // Three states: no value, false and true. A plain bool could not tell a choice that was not made
  // from an explicit false, so test for a value before reading it.
  std::optional<bool> IPv6;
  std::string KestrixMode;
  std::int64_t MTU = 0;
  std::optional<bool> KillSwitch;
  std::string ConfigFile;
  std::string ConfigText;
  bool Wait = false;
  bool NoCheck = false;
  std::optional<bool> ProxyOnly;
  std::string ProxyListenSocks;
  std::string ProxyListenHTTP;
  std::optional<bool> ProxyLANAllow;
};

struct StatusResult {
  Json BlockNoticeReceipt;  // kept raw; null when absent
  std::string CorporateOrganizationID;
  std::string CorporateNodeDeviceID;
  std::string State;
  std::string Service;
  std::string ServiceName;
  std::string Protocol;
  std::string Endpoint;
  std::string Location;
  std::string Interface;
  std::vector<std::string> LocalIPs;
  std::vector<std::string> DNS;
  std::int64_t MTU = 0;
  std::int64_t SinceUnix = 0;
  std::int64_t RxBytes = 0;
  std::int64_t TxBytes = 0;
  std::string LastError;
  bool KillSwitch = false;
  bool SignedIn = false;
  std::string Email;
  std::string AppRoutes;
  bool ProxyOnly = false;
  std::string ProxyListenSocks;
  std::string ProxyListenHTTP;
  bool ProxyLANAllow = false;
};

struct VersionResult {
  std::int64_t Protocol = 0;
  std::string Daemon;
  std::string Build;
  std::string Platform;
  bool Privileged = false;
};

struct Protocol {
  std::string Name;
  std::string Title;
  std::string Description;
  bool Available = false;
  std::string Reason;
  std::string Engine;
  std::string Transport;
};

struct Route {
  std::string Destination;
  std::string Via;
  std::string Interface;
  std::string Source;
  bool Exclude = false;
};

struct RouteParams {
  std::vector<std::string> Destinations;
  bool Exclude = false;
};

struct AuthLoginParams {
  std::string AccessToken;
  std::string RefreshToken;
  std::string Email;
  std::string ClientID;
  std::string LoginMethod;
  bool Renewal = false;
};

Json toJSON(const ConnectParams& p);
Json toJSON(const StatusResult& s);
Json toJSON(const VersionResult& v);
Json toJSON(const Protocol& p);
Json toJSON(const Route& r);
Json toJSON(const RouteParams& p);
Json toJSON(const AuthLoginParams& p);

// Strict decoders: a value of the wrong type is an error.
base::Error fromJSON(const Json& j, ConnectParams& out);
base::Error fromJSON(const Json& j, StatusResult& out);
base::Error fromJSON(const Json& j, VersionResult& out);
base::Error fromJSON(const Json& j, Protocol& out);
base::Error fromJSON(const Json& j, Route& out);
base::Error fromJSON(const Json& j, RouteParams& out);
base::Error fromJSON(const Json& j, AuthLoginParams& out);

// A JSON list of records (null decodes as an empty list).
template <class T>
base::Error fromJSON(const Json& j, std::vector<T>& out) {
  // Clearing comes before the kind checks, so a reused vector loses its old items even when j is
  // null or of the wrong kind.
  out.clear();
  if (j.is_null()) return nullptr;
  if (!j.is_array())
    return base::newError("cannot unmarshal " + base::jsonKind(j) + " into a list");
  for (const auto& item : j) {
    // A fresh record per item, so nothing read from one item can carry over into the next.
    T v;
    // The first bad item ends the decoding and leaves the earlier ones in place: if the third of
    // five fails, out holds two records beside the error.
    if (auto err = fromJSON(item, v)) return err;
    out.push_back(std::move(v));
  }
  return nullptr;
}

}  // namespace quelvovpn::ipc
