// Guards that the build environment is logged once per process and names the same keychain items and
// service type that the security and link code use.
#include "Mac/Foundation/KelmoraEnvironmentLog.hpp"

#include <gtest/gtest.h>

#include "Mac/Foundation/KelmoraBuildInfo.hpp"
#include "Mac/Foundation/KelmoraLog.hpp"
#include "Mac/Security/SecurityNames.hpp"
#include "Shared/Link/KelmoraBonjour.hpp"
#include "Shared/Shell/KelmoraEnvironment.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

// Relies on nothing in this process having logged the environment earlier, because the lines come
// once per process. The capture has to exist before the service type is read, or the lines would
// be gone before anyone listens.
TEST(KelmoraEnvironmentLogTest, TheFirstServiceTypeReadWritesTheThreeLinesOnce) {
  test::LogCapture capture;
  EXPECT_EQ(KelmoraEnvironmentLog::mainBonjourServiceType(), "_kelmora._tcp");
  KelmoraEnvironmentLog::logCurrentOnce();
  KelmoraEnvironmentLog::logCurrentOnce();
  std::vector<std::string> texts;
  for (const auto& line : capture.lines()) {
    if (line.category == "Environment") texts.push_back(line.text);
  }
  // Comparing the whole list checks order and number together: a repeat by either logCurrentOnce
  // call would make it longer than three.
  EXPECT_EQ(texts, (std::vector<std::string>{"ENV flavor=release", "ENV bundleID=app.kelmora.mac",
                                             "ENV mainBonjour=_kelmora._tcp"}));
}

// Compares the two sides with each other and not with literals, so renaming both together passes
// while changing one alone fails.
TEST(KelmoraEnvironmentLogTest, EnvironmentMatchesTheNamesInUse) {
  const auto& current = KelmoraEnvironment::current();
  EXPECT_EQ(current.macTLSKeychainLabel, SecurityNames::identityLabel);
  EXPECT_EQ(current.macTLSKeyTag, SecurityNames::keyTag);
  EXPECT_EQ(current.mainBonjourServiceType, KelmoraBonjour::serviceType);
}

TEST(KelmoraLogTest, LoggersAndErrorLines) {
  EXPECT_EQ(KelmoraLog::shareMacStability().category(), "ShareMacStability");
  EXPECT_EQ(KelmoraLog::folderBrowse().subsystem(), "app.kelmora");
  // Compares addresses: repeated calls hand out the same logger, not an equal copy.
  EXPECT_EQ(&KelmoraLog::files(), &KelmoraLog::files());
  EXPECT_EQ(KelmoraLog::errorSummary("NSCocoaErrorDomain", 4), "domain=NSCocoaErrorDomain code=4");
  // The code is the plain errno value, 2 for a missing file, and the domain is the name of the
  // error category.
  EXPECT_EQ(KelmoraLog::errorSummary(std::make_error_code(std::errc::no_such_file_or_directory)),
            "domain=generic code=2");
  // The capture starts only here, after the calls above, so exactly one line is expected.
  test::LogCapture capture;
  KelmoraLog::error(KelmoraLog::transfer(), "SHOOT persist failed");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].level, LogLevel::error);
  EXPECT_EQ(capture.lines()[0].text, "SHOOT persist failed");
}

TEST(KelmoraBuildInfoTest, TheBuildWroteAReadableStamp) {
  // The stamp differs from build to build, so the test only rules out the fallback text.
  EXPECT_NE(KelmoraBuildInfo::buildLine(), "Build: Unbekannt");
  EXPECT_FALSE(KelmoraBuildInfo::marketingVersion().empty());
}

}  // namespace
}  // namespace kelmora
