#pragma once
// The daemon's status as text: an aligned block of labels and values.
#include <ostream>
#include <string>

#include "internal/base/errors.h"
#include "internal/ipc/records.h"

namespace quelvovpn::cliapp {

class App;

// The name under which the connected VPN is announced.
std::string serviceLabel(const ipc::StatusResult& s);

// Writes the status block; answers the stream's error.
base::Error renderStatus(const App& app, std::ostream& out, const ipc::StatusResult& s);

}  // namespace quelvovpn::cliapp
