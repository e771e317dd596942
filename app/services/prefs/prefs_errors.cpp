/*
 * Sorts a captured exception by rethrowing it; the not-an-object handler must stay ahead of its
 * base class's, and a null pointer falls through to "Exception".
 */
#include "services/prefs/prefs_errors.h"

namespace quelvo {

std::string prefsErrorTypeName(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const PrefsNotAnObjectError&) {
    return "_NotAnObject";
  } catch (const PrefsFormatError&) {
    return "FormatException";
  } catch (const PrefsFileError&) {
    return "FileSystemException";
  } catch (...) {
  }
  return "Exception";
}

}  // namespace quelvo
