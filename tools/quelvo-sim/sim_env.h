// How clients find the simulator: environment lines and where the daemon socket goes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quelvo::sim {

using EnvLines = std::vector<std::pair<std::string, std::string>>;

// A socket path in the user's runtime directory, private to this process; empty when there is
// none or the path would be too long (the daemon then picks one under /tmp).
std::string runtimeSocketPath(std::string* directory);
// KEY=VALUE lines, values quoted for a POSIX shell when they need it.
std::string formatEnv(const EnvLines& env, bool exportPrefix);
// Writes the file whole or not at all (readers wait for it to be non-empty).
bool writeEnvFile(const std::string& path, const EnvLines& env, std::string* error);

}  // namespace quelvo::sim
