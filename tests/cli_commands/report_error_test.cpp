// One message and one exit code per kind of failure, found anywhere in the error's chain.
#include "internal/cliapp/report_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "app_fixture.h"
#include "internal/api/errors.h"
#include "internal/base/format.h"
#include "internal/cliapp/flags.h"

namespace quelvovpn::test {
namespace {

// Passes one error per row to `reportError` and checks the exit code, the text on standard error
// and that standard output stays empty. Most rows wrap the real cause with %w, so the choice has
// to follow the chain and not the outermost error. A cancellation wins over a missing daemon when
// one error holds both.
TEST(ErrorReport, PicksTheMessageAndExitCode) {
  // Wraps two errors at once, the no-daemon marker and the system error. The marker gives exit
  // code 4, and the system error picks the advice: EACCES leads to the group hint, ECONNREFUSED to
  // the start hint.
  const auto noDaemon = [](int code) {
    return base::errorf("%w (%s): %w", ipc::ErrNoDaemon, "/run/q.sock",
                        base::sysError("connect", code));
  };
  struct Case {
    base::Error err;
    std::string printed;
    int code;
  };
  // Backend and daemon errors print their own message without the wrapping text, so "fetching
  // devices:" disappears, while other errors keep the whole chain. A 401 adds advice to log in
  // again and gives 3; a 500 with no message falls back to the status number and gives 5. Help and
  // a null error print nothing and give 0.
  const std::vector<Case> cases = {
      {nullptr, "", 0},
      {base::errorf("read: %w", base::ErrCanceled), "cancelled\n", 130},
      {base::errorf("%w (%s): %w", ipc::ErrNoDaemon, "/run/q.sock", base::ErrCanceled),
       "cancelled\n", 130},
      {cliapp::ErrNotSignedIn, "quelvovpn: not signed in: run `quelvovpn login`\n", 3},
      {base::errorf("listing services: %w", api::ErrNotSignedIn),
       "quelvovpn: listing services: not signed in\n", 3},
      {noDaemon(EACCES),
       "quelvovpn: this account may not use the QuelvoVPN daemon: run `sudo usermod -aG quelvovpn "
       "$USER`, then run "
       "`newgrp quelvovpn` (or log out and back in)\n",
       4},
      {noDaemon(ECONNREFUSED),
       "quelvovpn: the QuelvoVPN daemon is not running: start it with `sudo quelvovpnd`\n", 4},
      {base::errorf("fetching devices: %w",
                    base::makeError<api::APIError>(401, "token expired", "")),
       "quelvovpn: token expired\nthe session is no longer valid; run `quelvovpn login`\n", 3},
      {base::errorf("fetching devices: %w", base::makeError<api::APIError>(500, "", "")),
       "quelvovpn: backend returned HTTP 500\n", 5},
      {base::errorf("connecting: %w",
                    base::makeError<ipc::Error>("not_signed_in", "sign in first")),
       "quelvovpn: sign in first\n", 3},
      {base::makeError<ipc::Error>("permission_denied", "not for you"), "quelvovpn: not for you\n",
       6},
      {base::makeError<ipc::Error>("busy", "try later"), "quelvovpn: try later\n", 5},
      // The daemon's message is all there is to say, even when it is empty.
      {base::makeError<ipc::Error>("busy", ""), "quelvovpn: \n", 5},
      {cliapp::ErrHelp, "", 0},
      {base::errorf("read %s: %w", "/x", base::sysError("open /x", EACCES)),
       "quelvovpn: read /x: open /x: permission denied\n", 1},
  };
  for (const auto& c : cases) {
    // A new app for each row starts with empty output streams.
    TestApp t;
    EXPECT_EQ(cliapp::reportError(t.context(), t.app, c.err), c.code) << c.printed;
    EXPECT_EQ(t.err.str(), c.printed);
    EXPECT_EQ(t.out.str(), "");
  }
}

}  // namespace
}  // namespace quelvovpn::test
