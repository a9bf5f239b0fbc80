#pragma once

#include <string>
#include <vector>

namespace kelmora::testing {

// The outcome of running a program.
struct ToolResult {
  int exitCode = -1;   // -1 when the program could not be started or was killed
  std::string output;  // stdout
  std::string errors;  // stderr
};

// Runs `argv` (argv[0] is looked up in PATH) with no shell and waits for it. Test use only.
ToolResult runTool(const std::vector<std::string>& argv);

// True when `name` is an executable in PATH.
bool toolAvailable(const std::string& name);

}  // namespace kelmora::testing
