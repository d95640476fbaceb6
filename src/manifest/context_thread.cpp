/*
 * Runs a builder on a pthread with a chosen stack size and passes its result back through a Job on
 * the caller's stack. The join must come before the Job is read or goes out of scope, since the
 * thread writes to it until then. An exception must not leave the thread function, so its text
 * travels in the Job and the caller ends the process.
 */
#include "manifest/context_thread.h"

#include <pthread.h>

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "manifest/app_context.h"
#include "platform/log.h"

namespace velmora::manifest {
namespace {

constexpr int kFatalExit = 101;

struct Job {
  std::function<fw::AppContext()> body;
  std::optional<fw::AppContext> context;
  std::string failure;
};

void* run_job(void* arg) {
  Job& job = *static_cast<Job*>(arg);
  try {
    job.context = job.body();
  } catch (const std::exception& e) {
    job.failure = e.what();
  } catch (...) {
    job.failure = "unknown error";
  }
  return nullptr;
}

[[noreturn]] void fatal(const std::string& line) {
  log::error_line(line);
  std::exit(kFatalExit);
}

}  // namespace

fw::AppContext run_on_context_thread(std::function<fw::AppContext()> body) {
  Job job{std::move(body), std::nullopt, {}};
  pthread_attr_t attr;
  pthread_t thread;
  bool created = pthread_attr_init(&attr) == 0;
  if (created) {
    // A refused stack size counts as a failed creation: the thread is not started with the default
    // one.
    created = pthread_attr_setstacksize(&attr, kContextThreadStack) == 0 &&
              pthread_create(&thread, &attr, run_job, &job) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!created) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  // Empty only when the body threw, since a normal return fills it.
  if (!job.context) {
    fatal("the generated application context failed during creation: " + job.failure);
  }
  return std::move(*job.context);
}

fw::AppContext build_context_on_big_stack(fw::AssetSet assets) {
  return run_on_context_thread([assets = std::move(assets)]() mutable {
    return run_app_context_builder(std::move(assets));
  });
}

}  // namespace velmora::manifest
