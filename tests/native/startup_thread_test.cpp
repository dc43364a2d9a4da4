/*
 * Runs context builders on a thread with a chosen stack size and checks where they ran and what
 * failure does. A thread that can't start is reported by a nonzero return, while a builder that
 * throws and a call to fail_build both end the process, so those two are checked as death tests in
 * a child process.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <stdexcept>
#include <thread>

#include "app/startup_thread.hpp"

namespace {

using namespace vintrel_lib::app;

std::size_t current_stack_size() {
  pthread_attr_t attributes;
  // Reads the attributes of the running thread, not the defaults for new ones, so the size is the
  // one the builder really runs on.
  pthread_getattr_np(pthread_self(), &attributes);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

TEST(ContextThread, BuildsTheContextOnItsOwnLargeStack) {
  std::size_t stack = 0;
  std::thread::id builder;
  auto context = create_context_on_large_stack([&] {
    stack = current_stack_size();
    builder = std::this_thread::get_id();
    return vintrel_lib::config::create_application_context();
  });
  EXPECT_EQ(context.configuration.product_name, "Vintrel");
  EXPECT_GE(stack, kContextStackSize);
  EXPECT_NE(builder, std::this_thread::get_id());
}

TEST(ContextThread, AThreadThatCannotStartRunsNothing) {
  struct Case {
    const char* name;
    // One byte is under the smallest stack pthreads accepts, and half the address range can't be
    // mapped.
    std::size_t stack;
  } cases[] = {{"below the minimum", 1}, {"more than memory", SIZE_MAX / 2}};
  for (const auto& c : cases) {
    bool ran = false;
    EXPECT_NE(run_on_thread_with_stack(c.stack, [&] { ran = true; }), 0) << c.name;
    EXPECT_FALSE(ran) << c.name;
  }
}

TEST(ContextThreadDeathTest, AFailedBuildExitsWith101) {
  // This style runs the test binary afresh for the child, so threads started by earlier tests
  // can't disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(create_context_on_large_stack([]() -> vintrel_lib::config::ApplicationContext {
                throw std::runtime_error("invalid package version");
              }),
              ::testing::ExitedWithCode(101),
              "failed to create the application context: invalid package version");
}

TEST(ContextThreadDeathTest, ABuildFailureStopsWithTheFrenchMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(fail_build("unable to open log file"),
               "erreur lors de la construction de l'application Vintrel: unable to open log file");
}

}  // namespace
