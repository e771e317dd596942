#pragma once
// Turns a command's error into its one message on standard error and the exit code.
#include "internal/base/context.h"
#include "internal/base/errors.h"

namespace quelvovpn::cliapp {

class App;

// Exit codes of the program.
inline constexpr int kExitOK = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUnknownCommand = 2;
inline constexpr int kExitNotSignedIn = 3;
inline constexpr int kExitNoDaemon = 4;
inline constexpr int kExitRefused = 5;
inline constexpr int kExitPermissionDenied = 6;
inline constexpr int kExitCancelled = 130;

int reportError(const base::Context& ctx, const App& app, const base::Error& err);

}  // namespace quelvovpn::cliapp
