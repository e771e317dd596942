/*
 * Pins down which stored exceptions count as a cancellation: a BrokenPromise does, while a null
 * pointer, a runtime_error, a string and an int do not. The same split is checked for the yes/no
 * question, for rethrowing a given pointer, and for the form without arguments.
 */
#include "foundation/cancellation.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

namespace quelvo {
namespace {

template <class E>
std::exception_ptr keep(E error) {
  return std::make_exception_ptr(std::move(error));
}

TEST(Cancellation, OnlyABrokenPromiseKeptIsACancellation) {
  EXPECT_TRUE(isCancellation(keep(BrokenPromise())));
  EXPECT_FALSE(isCancellation(nullptr));
  EXPECT_FALSE(isCancellation(keep(std::runtime_error("offline"))));
  EXPECT_FALSE(isCancellation(keep(std::string("not an exception type"))));
  EXPECT_FALSE(isCancellation(keep(7)));
}

TEST(Cancellation, AKeptFailureIsRethrownOnlyWhenItIsACancellation) {
  EXPECT_THROW(rethrowIfCancelled(keep(BrokenPromise())), BrokenPromise);
  EXPECT_NO_THROW(rethrowIfCancelled(std::exception_ptr()));
  EXPECT_NO_THROW(rethrowIfCancelled(keep(std::runtime_error("offline"))));
  EXPECT_NO_THROW(rethrowIfCancelled(keep(7)));
}

TEST(Cancellation, TheHandlerFormLetsOnlyACancellationThrough) {
  const auto sorted = [](const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (...) {
      // With no argument it works on the exception being handled, so it must run inside the catch
      // block.
      rethrowIfCancelled();
      return std::string("handled");
    }
  };
  EXPECT_EQ(sorted(keep(std::runtime_error("offline"))), "handled");
  EXPECT_EQ(sorted(keep(7)), "handled");
  EXPECT_THROW(sorted(keep(BrokenPromise())), BrokenPromise);
}

}  // namespace
}  // namespace quelvo
