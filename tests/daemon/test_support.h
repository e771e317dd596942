#pragma once
// Small helpers of this test folder.
#include <gtest/gtest.h>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo::testing_support {

// Runs the fake clock's ready work and answers the finished task's result.
template <class T>
T settle(FakeScheduler& clock, const Task<T>& task) {
  clock.runUntilIdle();
  EXPECT_TRUE(task.done());
  if constexpr (std::is_void_v<T>) {
    task.get();
  } else {
    return T(task.get());
  }
}

}  // namespace quelvo::testing_support
