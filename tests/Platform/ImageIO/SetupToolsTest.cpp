// Guards the newcomer's road: a program a test runs that tools/setup.sh does not install makes `make test`
// fail on a fresh machine while it passes on a developer's, and a font the tests lay text out in that the
// setup does not install makes label sizes differ from one machine to the next.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/Support/ImageIO/ExternalTool.hpp"

namespace kelmora {
namespace {

std::filesystem::path sourceDir() {
  const char* source = std::getenv("KELMORA_SOURCE_DIR");
  return source != nullptr ? source : ".";
}

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names inside the script's `packages=( … )` list.
std::set<std::string> setupPackages() {
  const std::string script = readText(sourceDir() / "tools" / "setup.sh");
  std::set<std::string> names;
  const auto open = script.find("packages=(");
  const auto close = script.find(')', open);
  if (open == std::string::npos || close == std::string::npos) return names;
  std::stringstream words(script.substr(open + 10, close - open - 10));
  for (std::string word; words >> word;) names.insert(word);
  return names;
}

TEST(SetupTools, EveryProgramATestRunsComesFromAPackageTheSetupInstallsAndIsInstalled) {
  const auto packages = setupPackages();
  ASSERT_FALSE(packages.empty()) << "tools/setup.sh has no packages list";
  for (const auto& tool : testing::setupTools()) {
    EXPECT_TRUE(packages.contains(std::string(tool.package)))
        << tool.program << " comes from " << tool.package << ", which tools/setup.sh does not install";
    EXPECT_TRUE(testing::toolsInstalled({tool.program}));
  }
}

TEST(SetupTools, TheTestsFontsAreTheFacesOfAPackageTheSetupInstalls) {
  const std::string config = readText(sourceDir() / "tests" / "Fixtures" / "Fonts" / "fonts.conf");
  const std::regex accepted(R"(<glob>(/usr/share/fonts/[^<*]+)</glob>)");
  for (auto it = std::sregex_iterator(config.begin(), config.end(), accepted); it != std::sregex_iterator();
       ++it) {
    EXPECT_TRUE(std::filesystem::is_regular_file((*it)[1].str()))
        << (*it)[1].str() << " is missing: tools/setup.sh installs it with the package fonts-dejavu-core";
  }
  EXPECT_TRUE(setupPackages().contains("fonts-dejavu-core"));
  const char* applied = std::getenv("FONTCONFIG_FILE");
  ASSERT_NE(applied, nullptr) << "the test registration sets no font configuration";
  EXPECT_EQ(std::filesystem::weakly_canonical(applied),
            std::filesystem::weakly_canonical(sourceDir() / "tests" / "Fixtures" / "Fonts" / "fonts.conf"));
}

}  // namespace
}  // namespace kelmora
