#pragma once
// Puts the engine's stores behind the seams that reach them: the start-up's history load and
// services cache prime, the services call's configuration reconcile, and the session's sign-out
// steps (empty the configuration cache, forget the remembered tunnel).
namespace quelvo {

void installEngineStores();

}  // namespace quelvo
