// Waiting for something a fake's thread does, without starving the caller's own main loop.
#pragma once

#include <chrono>
#include <functional>

namespace quelvo::fakes {

constexpr auto kDefaultWait = std::chrono::milliseconds(5000);

// Polls `done` until it answers true or `timeout` passes. Between polls it runs `pump` when one is
// given, else one non-blocking iteration of the default GLib main context when this thread can
// own it, so that client code of the test (libsoup, GIO) keeps running.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kDefaultWait,
               const std::function<void()>& pump = {});

}  // namespace quelvo::fakes
