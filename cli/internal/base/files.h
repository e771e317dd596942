#pragma once
// File helpers for the client's private files.
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/errors.h"

namespace quelvovpn::base {

std::string joinPath(std::string_view a, std::string_view b);
std::string dirName(std::string_view path);

// Creates the directory and its missing parents with the mode. An existing directory is success.
Error mkdirAll(const std::string& path, unsigned mode);

// Reads a whole file (at most maxBytes when given; more is an error "file too large").
// A missing file gives a SysError with ENOENT ("open <path>: no such file or directory").
Result<std::string> readFile(const std::string& path,
                             std::optional<std::size_t> maxBytes = std::nullopt);

// Writes data to `tmpPath` (created exclusively, never through a symbolic link, mode `mode`;
// a stale temporary file is removed first), flushes it and renames it over `path`. On failure
// the temporary file is removed and `path` keeps its old content.
Error writeFileReplace(const std::string& path, const std::string& tmpPath, std::string_view data,
                       unsigned mode);

// Removes a file; a missing file is success.
Error removeFile(const std::string& path);

bool fileExists(const std::string& path);

// The first executable named `name` on PATH (or name itself when it holds a slash).
std::optional<std::string> lookPath(std::string_view name);

// The user's home directory ($HOME), or empty when it is not set.
std::string homeDir();

// The value of an environment variable; empty when unset.
std::string getEnv(const char* name);

}  // namespace quelvovpn::base
