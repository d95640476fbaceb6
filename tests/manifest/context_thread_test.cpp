// Start-up's context thread: a big stack, joined at once, and the process ended
// when the thread or the context cannot be made.
#include "manifest/context_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "frontend_assets.h"

namespace velmora {
namespace {

TEST(ContextThread, RunsTheBuilderOnItsOwnThreadWithAnEightMiBStack) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id builder;
  std::size_t stack = 0;
  // The builder writes to the caller's local variables by reference. That works because the call
  // returns only after the thread has been joined.
  fw::AppContext context = manifest::run_on_context_thread([&] {
    builder = std::this_thread::get_id();
    pthread_attr_t attr;
    // Reads the attributes of the running thread, so the size is the one really in use. The
    // attribute object must be destroyed afterwards.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    fw::AppContext built;
    built.product.product_name = "built on the thread";
    return built;
  });
  EXPECT_NE(builder, caller);
  // 8 × 1024 × 1024 is 8388608. The system may round a stack up, so a larger one passes too.
  EXPECT_GE(stack, 8'388'608u);
  EXPECT_EQ(context.product.product_name, "built on the thread");
}

TEST(ContextThread, BuildsTheManifestContextFromTheFrontEnd) {
  const fw::AppContext context = manifest::build_context_on_big_stack(frontend::asset_set());
  EXPECT_EQ(context.product.identifier, "com.velmora.desktop");
  EXPECT_EQ(context.assets.paths(), frontend::asset_set().paths());
  EXPECT_EQ(context.default_icon.rgba.size(), 262144u);
}

class ContextThreadDeathTest : public ::testing::Test {
 protected:
  // The threadsafe style runs the test binary again for the child process instead of only forking,
  // which suits code that starts threads. It has to be set before EXPECT_EXIT is reached.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ContextThreadDeathTest, AFailingBuilderEndsTheProcessWith101AndOneErrorLine) {
  // The pattern is anchored at both ends, so the error output must be this one line and nothing
  // more.
  EXPECT_EXIT(manifest::run_on_context_thread(
                  []() -> fw::AppContext { throw std::runtime_error("icon table is empty"); }),
              ::testing::ExitedWithCode(101),
              "^the generated application context failed during creation: icon table is empty\n$");
}

TEST_F(ContextThreadDeathTest, AThreadThatCannotBeCreatedEndsTheProcess) {
  // The limit is lowered inside the statement, so it binds the child process and not the test run.
  // It is the address space in use, in pages times the page size, plus 2 MiB: enough to go on
  // running, too little to map an 8 MiB stack.
  EXPECT_EXIT(
      {
        // Leave the process too little address space for an 8 MiB stack.
        std::size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + 2 * 1024 * 1024;
        setrlimit(RLIMIT_AS, &limit);
        manifest::run_on_context_thread([] { return fw::AppContext{}; });
      },
      ::testing::ExitedWithCode(101), "unable to create thread with 8MiB stack");
}

}  // namespace
}  // namespace velmora
