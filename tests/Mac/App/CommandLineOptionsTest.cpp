// Guards against "--version" or "--help" that start the application (and so need a display) instead of
// answering and ending, and against options read where they are documents or Qt's own.
#include "Mac/App/CommandLineOptions.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "Mac/Foundation/KelmoraBuildInfo.hpp"
#include "tests/Support/Paths/BuildTree.hpp"

namespace kelmora {
namespace {

// The test's own labels: informationalAnswer returns an optional text, not a kind, so the loop
// below translates its result into one of these.
enum class Answer { start, version, help };

TEST(CommandLineOptions, AnswersTheFirstInformationalOption) {
  struct Case {
    std::vector<std::string> arguments;
    Answer answer;
  };
  // The rows pin that order decides, not rank: "--version" before "--help" gives the version, "-h"
  // before "--version" gives the help, and an option such as "--tls-spike" in front is passed
  // over. "--versions" shows that a longer word sharing the prefix does not match.
  const Case cases[] = {
      {{"kelmora"}, Answer::start},
      {{"kelmora", "--version"}, Answer::version},
      {{"kelmora", "--help"}, Answer::help},
      {{"kelmora", "-h"}, Answer::help},
      {{"kelmora", "--tls-spike", "--version", "--help"}, Answer::version},
      {{"kelmora", "-h", "--version"}, Answer::help},
      {{"kelmora", "-platform", "offscreen", "Studio.kelmoralibrary"}, Answer::start},
      {{"kelmora", "--", "--version"}, Answer::start},  // a document of that name
      {{"--version"}, Answer::start},                   // the program path is never an option
      {{"kelmora", "--versions"}, Answer::start},
  };
  for (const Case& c : cases) {
    auto answer = CommandLineOptions::informationalAnswer(c.arguments);
    // No value means the application starts; otherwise the whole returned text is compared with
    // the two known texts.
    Answer got = !answer                                        ? Answer::start
                 : *answer == CommandLineOptions::versionText() ? Answer::version
                 : *answer == CommandLineOptions::helpText()    ? Answer::help
                                                                : Answer::start;
    // The failure label is the last argument, so each row needs at least one.
    EXPECT_EQ(got, c.answer) << c.arguments.back();
  }
}

TEST(CommandLineOptions, VersionNamesTheBuildAndHelpTheOptions) {
  std::string version = CommandLineOptions::versionText();
  EXPECT_EQ(version, "Kelmora " + KelmoraBuildInfo::marketingVersion() + " (" +
                         KelmoraBuildInfo::buildNumber() + ")\n" + KelmoraBuildInfo::buildLine() + "\n");
  EXPECT_EQ(version.find("Unbekannt"), std::string::npos) << "the build wrote its time";
  std::string help = CommandLineOptions::helpText();
  for (const char* option :
       {"--version", "--help", "-h", "--tls-spike", "--tls-acl-probe", "Usage: kelmora"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.find("mac.cli"), std::string::npos) << "the catalogue text, not its key";
}

// The real program, with no display of any kind: a Qt application would abort here.
std::pair<int, std::string> runProgram(const std::string& option) {
  // The path is quoted for the shell but the option is not, so pass plain words only. Standard
  // error is merged in, so a stray warning also breaks the exact comparison of the output.
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                        (test::buildDirectory() / "kelmora").string() + "' " + option + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, {}};
  std::string output;
  std::array<char, 512> chunk{};
  // fread returns 0 at the end of the stream, which ends the loop. Reading everything before
  // pclose keeps the child from blocking on a full pipe.
  while (std::size_t read = std::fread(chunk.data(), 1, chunk.size(), pipe)) {
    output.append(chunk.data(), read);
  }
  // pclose gives a wait status, not the bare exit code: an exit with 1 arrives as 256 on Linux.
  // Only 0 can be compared directly, meaning a normal exit with code 0.
  return {pclose(pipe), output};
}

TEST(CommandLineOptions, TheProgramAnswersWithoutADisplay) {
  auto [versionStatus, version] = runProgram("--version");
  EXPECT_EQ(versionStatus, 0) << version;
  // The expected text comes from the code linked into this test, so the program in the build
  // directory must come from the same build.
  EXPECT_EQ(version, CommandLineOptions::versionText());
  auto [helpStatus, help] = runProgram("--help");
  EXPECT_EQ(helpStatus, 0) << help;
  EXPECT_EQ(help, CommandLineOptions::helpText());
}

}  // namespace
}  // namespace kelmora
