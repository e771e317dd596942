#include "foundation/exception_text.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "foundation/scrub.h"

namespace quelvo {

namespace {

// Only inside a handler: the type of the exception being handled, demangled.
std::string handledTypeName() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (!type) return "unknown";
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
  return shortTypeName(status == 0 && name ? name.get() : type->name());
}

}  // namespace

std::string shortTypeName(const std::string& demangled) {
  // Qualifiers are cut only before the template arguments, which keep their own.
  const size_t open = demangled.find('<');
  const size_t head = open == std::string::npos ? demangled.size() : open;
  const size_t colons = demangled.rfind("::", head);
  if (colons == std::string::npos || colons + 2 > head) return demangled;
  return demangled.substr(colons + 2);
}

std::string ExceptionText::logLine() const {
  if (what.empty()) return type;
  return type + ": " + scrubText(what);
}

ExceptionText describeException(const std::exception_ptr& error) {
  if (!error) return {"unknown", ""};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return {handledTypeName(), e.what()};
  } catch (...) {
    return {handledTypeName(), ""};
  }
}

ExceptionText describeCurrentException() { return describeException(std::current_exception()); }

}  // namespace quelvo
