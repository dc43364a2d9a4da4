/*
 * Runs work on a new thread with a chosen stack size and uses this to build the application
 * context. The caller blocks until the thread is joined, so the task and the slot for its result
 * can live on the caller's stack and need no lock.
 */
#include "app/startup_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace vintrel_lib::app {
namespace {

void* run_task(void* task) {
  (*static_cast<std::function<void()>*>(task))();
  return nullptr;
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

int run_on_thread_with_stack(std::size_t stack_size, std::function<void()> task) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes)) return error;
  int error = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread;
  if (!error) error = pthread_create(&thread, &attributes, &run_task, &task);
  // Reached on failure too; a thread that has started no longer needs the attributes.
  pthread_attr_destroy(&attributes);
  if (error) return error;
  return pthread_join(thread, nullptr);
}

config::ApplicationContext create_context_on_large_stack(
    const std::function<config::ApplicationContext()>& create) {
  std::optional<config::ApplicationContext> context;
  int error = run_on_thread_with_stack(kContextStackSize, [&] {
    // An exception that left the thread's start function would terminate the process without this
    // message, so each one is caught here.
    try {
      context.emplace(create());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", kContextFailedMessage, e.what());
      std::exit(101);
    } catch (...) {
      std::fprintf(stderr, "%s\n", kContextFailedMessage);
      std::exit(101);
    }
  });
  if (error) fatal(std::string(kThreadFailedMessage) + ": " + std::strerror(error));
  // The slot is filled by now: a throw has ended the process and a thread error has aborted it.
  return std::move(*context);
}

void fail_build(std::string_view cause) {
  fatal(std::string(kBuildFailedMessage) + ": " + std::string(cause));
}

}  // namespace vintrel_lib::app
