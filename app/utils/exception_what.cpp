/*
 * Rethrows the held exception, since an exception_ptr gives no direct access to its object.
 */
#include "utils/exception_what.h"

namespace quelvo {

std::string exceptionWhat(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

}  // namespace quelvo
