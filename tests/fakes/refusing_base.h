#pragma once
// A loopback base URL whose connections are refused, reliably under a parallel test run.
#include <string>

namespace quelvo::fakes {

// "http://127.0.0.1:PORT/api" on a port this process keeps bound without listening: a connection
// is refused at once, and no other test can take the port meanwhile (a closed probe socket's port
// could be reused by another test's server before the request is made).
std::string refusingBase();

}  // namespace quelvo::fakes
