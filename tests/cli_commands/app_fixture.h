#pragma once
// An App for in-process command tests: captured output streams, a manual clock, no session
// store unless a test gives one, and a private user directory.
#include <sstream>

#include "../cli/temp_dir.h"
#include "internal/base/clock.h"
#include "internal/cliapp/app.h"
#include "internal/tokens/store.h"

namespace quelvovpn::test {

class TestApp {
 public:
  TestApp() {
    env.set("QUELVOVPN_HOME", home.path()).unset("QUELVOVPN_SOCKET").set("PATH", home.path());
    app.Out = &out;
    app.Err = &err;
    app.clock = &clock;
  }
  base::Context context() { return base::Context::background(clock); }

  TempDir home;
  ScopedEnv env;
  std::ostringstream out;
  std::ostringstream err;
  base::ManualClock clock;
  cliapp::App app;
};

// A session store in memory; Save fails with `saveError` when set.
class MemoryStore : public tokens::Store {
 public:
  base::Result<tokens::Tokens> Load() override {
    if (!saved) return tokens::ErrNotSignedIn;
    return *saved;
  }
  base::Error Save(const tokens::Tokens& t) override {
    if (saveError) return saveError;
    saved = t;
    return nullptr;
  }
  base::Error Clear() override {
    saved.reset();
    return nullptr;
  }
  std::string Describe() const override { return "memory"; }

  std::optional<tokens::Tokens> saved;
  base::Error saveError;
};

}  // namespace quelvovpn::test
