#pragma once
// Errors of the preferences file. Each has a stable type name: the repair and recovery notes
// carry it ("prefs_reset: FormatException"), and the boot report sends those notes, so the
// names match the ones the service's other clients report.

#include <exception>
#include <stdexcept>
#include <string>

namespace quelvo {

// Text that is not UTF-8, not JSON, or empty.
class PrefsFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// JSON that is not an object.
class PrefsNotAnObjectError : public PrefsFormatError {
 public:
  PrefsNotAnObjectError() : PrefsFormatError("not a JSON object") {}
};

// A file operation failed (the message carries the path and the system's reason).
class PrefsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "FormatException", "_NotAnObject", "FileSystemException" or, for
// anything else, "Exception".
std::string prefsErrorTypeName(std::exception_ptr error);

}  // namespace quelvo
