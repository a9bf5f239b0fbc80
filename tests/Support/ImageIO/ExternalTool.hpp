#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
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

// A program the tests run and the Debian package tools/setup.sh installs it from.
struct SetupTool {
  std::string_view program;
  std::string_view package;
};
// Every program a test runs, in one table, so that the package to install is named in one place.
const std::vector<SetupTool>& setupTools();

// Success when each program is in PATH. Otherwise a failure that names each missing program with its
// package: a machine set up by hand fails the test with what it lacks instead of skipping it unseen.
// A program missing from setupTools() fails too, so the table stays complete.
::testing::AssertionResult toolsInstalled(std::initializer_list<std::string_view> programs);

}  // namespace kelmora::testing
