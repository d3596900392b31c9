/*
 * Parses the arguments, then either exits with the parser's status or hands the options to Run.
 */
#include <iostream>

#include "cmd/cli/options.h"
#include "cmd/cli/run.h"

int main(int argc, char** argv) {
  using namespace wendlow::cli;
  CommandLine commandLine = ParseCommandLine(argc, argv, std::cout, std::cerr);
  if (!commandLine.options) return commandLine.exitStatus;
  return Run(*commandLine.options);
}
