/*
 * Rethrows the held error to reach its message, with fixed text for everything else.
 */
#include "utils/failure_text.h"

namespace quelvo {

std::string failureText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

}  // namespace quelvo
