// Guards against private values reaching the log in clear, against a value from a peer forging extra
// lines or fields, and against lines lost or sent at the wrong level.

#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "Platform/Log/JournalSink.hpp"
#include "Platform/Log/LogSettings.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Log/LogCapture.hpp"
#include "tests/Support/Paths/ScopedEnv.hpp"

namespace kelmora {
namespace {

using test::LogCapture;
using test::ScopedEnv;

// Checks the logger at three depths: whole calls seen through a capture, the static render step
// that turns a message and its arguments into text, and the journal sink writing to a socket the
// test binds itself. The reveal setting and the minimum level belong to LogSettings and outlive a
// test, so a test that changes one puts it back at its end. Environment overrides live in a scope
// of their own.
TEST(Logger, RedactsPrivateValuesUnlessPrivateLoggingIsOn) {
  struct Case {
    const char* name;
    bool setting;
    std::optional<std::string> environment;
    bool revealed;
  };
  // The variable and the setting each reveal on their own: "1" with the setting off does, and so
  // does the setting with no variable.
  const Case cases[] = {
      {"default", false, std::nullopt, false},
      {"environmentOff", false, "0", false},
      {"environmentOn", false, "1", true},
      {"debugSetting", true, std::nullopt, true},
  };
  const Logger log("app.kelmora", "receiver");
  for (const Case& c : cases) {
    ScopedEnv environment("KELMORA_LOG_PRIVATE", c.environment);
    LogSettings::setRevealPrivate(c.setting);
    LogCapture capture;
    // The public argument must read photo=12 in every row; only the private one switches between
    // its value and <private>.
    log.notice("SHOOT final commit", {logPublic("photo", 12), logPrivate("file", "IMG_0001.HEIC")});
    ASSERT_EQ(capture.lines().size(), 1u) << c.name;
    EXPECT_EQ(capture.lines()[0].text, c.revealed ? "SHOOT final commit photo=12 file=IMG_0001.HEIC"
                                                  : "SHOOT final commit photo=12 file=<private>")
        << c.name;
  }
  LogSettings::setRevealPrivate(false);
}

TEST(Logger, QuotesAndEscapesValuesSoEachCallIsOneLine) {
  struct Case {
    std::string value;
    std::string rendered;
  };
  // Quotes appear where a bare value would be misread: an empty one would vanish, and a=b would
  // look like two fields. The length 4 in the last row keeps the zero byte, where a plain C string
  // would stop.
  const Case cases[] = {
      {"plain", "K x=plain"},
      {"", "K x=\"\""},
      {"two words", "K x=\"two words\""},
      {"a=b", "K x=\"a=b\""},
      {"say \"hi\"", "K x=\"say \\\"hi\\\"\""},
      {"evil\nFAKE line=1", "K x=\"evil\\nFAKE line=1\""},
      {std::string("nul\0", 4), "K x=\"nul\\x00\""},
  };
  for (const Case& c : cases) {
    const LogArgument argument = logPublic("x", c.value);
    EXPECT_EQ(Logger::render("K", std::span(&argument, 1), false), c.rendered);
  }
  // The message is escaped as well, but gets no quotes.
  EXPECT_EQ(Logger::render("first\nsecond", {}, false), "first\\nsecond");
}

TEST(Logger, FormatsCommonValueTypes) {
  const LogArgument arguments[] = {logPublic("ok", true), logPublic("count", std::int64_t{-3}),
                                   logPublic("ratio", 0.5), logPublic("path", std::filesystem::path("/a b"))};
  EXPECT_EQ(Logger::render("T", arguments, false), "T ok=true count=-3 ratio=0.5 path=\"/a b\"");
}

TEST(Logger, DropsLinesBelowTheMinimumLevel) {
  const Logger log("app.kelmora", "store");
  LogCapture capture;
  log.debug("DEBUG hidden");
  log.info("INFO shown");
  log.fault("FAULT shown");
  {
    // The logger already exists when the variable is set, so the level must be looked up at each
    // call.
    ScopedEnv verbose("KELMORA_LOG_LEVEL", "debug");
    log.debug("DEBUG shown");
  }
  // The minimum is inclusive: a notice is dropped, an error passes.
  LogSettings::setMinimumLevel(LogLevel::error);
  log.notice("NOTICE hidden");
  log.error("ERROR shown");
  LogSettings::setMinimumLevel(LogLevel::info);

  std::vector<std::string> texts;
  for (const auto& line : capture.lines()) texts.push_back(line.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"INFO shown", "FAULT shown", "DEBUG shown", "ERROR shown"}));
  EXPECT_EQ(capture.lines()[0].subsystem, "app.kelmora");
  EXPECT_EQ(capture.lines()[0].category, "store");
  EXPECT_EQ(capture.lines()[1].level, LogLevel::fault);
}

TEST(JournalSink, SendsNativeJournalFields) {
  test::TempDir dir;
  const std::filesystem::path socketPath = dir / "journal.socket";
  // Datagrams keep their boundaries, so one recv returns one whole entry.
  const int listener = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_TRUE(JournalSink::isAvailable(socketPath));
  EXPECT_FALSE(JournalSink::isAvailable(dir / "missing"));

  JournalSink sink(socketPath);
  sink.write(
      {std::chrono::system_clock::now(), LogLevel::error, "app.kelmora", "link", "LINK refused peer=x"});
  char buffer[4096];
  const ssize_t n = ::recv(listener, buffer, sizeof(buffer), 0);
  ::close(listener);
  // A failed recv gives -1, which as a string length below would become a huge number.
  ASSERT_GT(n, 0);
  // An error maps to priority 3, and the entry's time is not among the fields.
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)),
            "PRIORITY=3\nSYSLOG_IDENTIFIER=kelmora\nKELMORA_SUBSYSTEM=app.kelmora\nKELMORA_CATEGORY=link\n"
            "MESSAGE=LINK refused peer=x\n");
}

}  // namespace
}  // namespace kelmora
