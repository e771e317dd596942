/*
 * Picks a per-process daemon socket path and turns key/value pairs into shell-ready lines, which
 * can be written to a file readable by its owner only.
 */
#include "sim_env.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

namespace quelvo::sim {
namespace {

// On Linux sun_path holds 108 bytes, one of them for the terminating NUL.
constexpr std::size_t kMaxSocketPath = 107;

std::string shellQuoted(const std::string& value) {
  const bool plain =
      !value.empty() &&
      value.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/:._,-@+=") ==
          std::string::npos;
  if (plain) return value;
  std::string out = "'";
  for (char c : value) {
    // Nothing can be escaped inside single quotes, so the quote is closed, escaped and reopened:
    // it's becomes 'it'\''s'. An empty value becomes ''.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace

std::string runtimeSocketPath(std::string* directory) {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime || !g_file_test(runtime, G_FILE_TEST_IS_DIR)) return {};
  const std::string dir = std::string(runtime) + "/quelvo-sim-" + std::to_string(getpid());
  const std::string path = dir + "/control.sock";
  if (path.size() > kMaxSocketPath) return {};
  // A directory left under the same process id is reused; *directory is set only on success.
  if (g_mkdir(dir.c_str(), 0700) != 0 && !g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR)) return {};
  *directory = dir;
  return path;
}

std::string formatEnv(const EnvLines& env, bool exportPrefix) {
  std::string out;
  for (const auto& [key, value] : env)
    out += (exportPrefix ? "export " : "") + key + "=" + shellQuoted(value) + "\n";
  return out;
}

bool writeEnvFile(const std::string& path, const EnvLines& env, std::string* error) {
  const std::string text = formatEnv(env, false);
  GError* err = nullptr;
  // The text goes to a temporary file that is renamed into place, so readers never see half of it.
  if (!g_file_set_contents_full(path.c_str(), text.c_str(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &err)) {
    *error = err->message;
    g_error_free(err);
    return false;
  }
  return true;
}

}  // namespace quelvo::sim
