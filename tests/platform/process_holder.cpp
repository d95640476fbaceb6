// Stands in for the program in the process tests: starts the command of its
// arguments as the program starts a tool, says so on a line, and waits to be
// killed.
#include <unistd.h>

#include <cstdio>

#include "platform/process.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  velmora::process::Command command{argv[1], {argv + 2, argv + argc}};
  auto child = velmora::process::Child::spawn(command, nullptr, nullptr);
  if (!child) {
    std::printf("failed: %s\n", child.error().c_str());
    return 1;
  }
  std::printf("started\n");
  std::fflush(stdout);
  for (;;) pause();
}
