#pragma once
// What the start-up installs before the first request leaves: the reconnect hold's HTTP override,
// the built-in trust anchors in every session, and MyAPI's endpoint and hold seams. Idempotent.
// After it the start-up awaits ApiEndpoint::restore() and starts ApiEndpoint::select() without
// awaiting it.
namespace quelvo {

class ApiEndpointSetup {
 public:
  static void install();
};

}  // namespace quelvo
