/*
 * Checks that a SerialChain runs its steps one at a time in call order, and that a failing step
 * fails only its own task.
 */
#include "foundation/serial_chain.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/scheduler.h"

namespace quelvo {
namespace {

TEST(SerialChain, StepsRunInCallOrderAndAFailureReachesOnlyItsCaller) {
  ScopedFakeScheduler clock;
  SerialChain chain;
  std::vector<std::string> log;
  // Holds the first step open, so the other two must stay unstarted even when the scheduler has
  // nothing left to run.
  Completer<void> gate;
  Task<void> first = chain.run<void>([&]() -> Task<void> {
    log.push_back("first starts");
    return gate.future();
  });
  Task<int> second = chain.run<int>([&]() -> Task<int> {
    log.push_back("second starts");
    // Thrown from the call itself, before any task exists. The chain has to turn it into the
    // failure of second and still start third.
    throw std::runtime_error("broken");
  });
  Task<int> third = chain.run<int>([&] {
    log.push_back("third starts");
    return readyTask(3);
  });
  clock.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"first starts"}));
  EXPECT_FALSE(chain.idle());
  gate.complete();
  clock.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"first starts", "second starts", "third starts"}));
  EXPECT_THROW(second.get(), std::runtime_error);
  EXPECT_EQ(third.get(), 3);
  EXPECT_TRUE(chain.idle());

  bool ranAtOnce = false;
  Task<void> idleStep = chain.run<void>([&] {
    ranAtOnce = true;
    return readyTask();
  });
  // Checked before the scheduler runs, so the step must have started inside run().
  EXPECT_TRUE(ranAtOnce) << "an idle chain starts the step at once";
  clock.runUntilIdle();
  EXPECT_TRUE(chain.idle());
}

}  // namespace
}  // namespace quelvo
