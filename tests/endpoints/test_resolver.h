#pragma once
// Resolves every host name to 127.0.0.1 while it lives, so tests reach loopback servers under
// names that are not loopback ("api.quelvo.test"): the hold holds those, the pins look at them.
typedef struct _GResolver GResolver;

namespace quelvo::testing {

class ScopedLoopbackResolver {
 public:
  ScopedLoopbackResolver();
  ~ScopedLoopbackResolver();
  ScopedLoopbackResolver(const ScopedLoopbackResolver&) = delete;
  ScopedLoopbackResolver& operator=(const ScopedLoopbackResolver&) = delete;

 private:
  GResolver* previous_;
};

}  // namespace quelvo::testing
