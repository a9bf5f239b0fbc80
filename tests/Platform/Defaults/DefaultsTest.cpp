// Guards against user settings that are lost (not written, written half, or overwritten when the
// file could not be read), read back as the wrong type, or changed without telling observers, and
// against hidden temporary files of killed writes piling up beside them.

#include "Platform/Defaults/Defaults.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TempDir;

// The settings store is checked here through its file: a test writes values, flushes, then opens a
// second Defaults on the same path or parses the JSON itself. Most of the tests use these options,
// which switch off the timed write so that nothing is saved behind the test's back. Reads are
// answered from the stored value first, then the registered default, then the default carried by
// the key. Other tests damage the file, make a flush fail, or follow observers and shared domains
// through their lifetime.
Defaults::Options manual() {
  Defaults::Options options;
  options.autoFlushDelay = std::nullopt;
  return options;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Directory iteration has no defined order, so the names are sorted to let tests compare them by
// position.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> result;
  for (const auto& entry : fs::directory_iterator(folder)) result.push_back(entry.path().filename());
  std::sort(result.begin(), result.end());
  return result;
}

// The fraction makes the reload test notice a date format that drops or rounds away microseconds.
const Defaults::Date someDate = Defaults::Date::fromSecondsSince1970(1797303600.123456);

TEST(Defaults, EveryTypeSurvivesAReload) {
  TempDir dir;
  const fs::path file = dir / "app.kelmora.json";
  // Zero and bytes above 0x7f would be damaged if the data were handled as plain text.
  const Defaults::Bytes bytes{0x00, 0xff, 0x10, 0x80, 0x7f};
  {
    Defaults defaults("app.kelmora", file, manual());
    defaults.setBool("b", true);
    defaults.setInteger("i", INT64_MIN);
    ASSERT_TRUE(defaults.setDouble("d", 0.1));
    defaults.setString("s", "Grüße \"quoted\"");
    defaults.setData("data", bytes);
    // Empty data is a stored value and must come back as an empty vector, not as absent.
    defaults.setData("empty", {});
    defaults.setDate("when", someDate);
    ASSERT_TRUE(defaults.setArray("a", json::array({1, "two"})));
    ASSERT_TRUE(defaults.setDictionary("o", json{{"k", 1}}));
    // A JSON null is also a value in its own right. After the reload it must be told apart from a
    // key that was never set.
    ASSERT_TRUE(defaults.setJson("j", json(nullptr)));
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    ASSERT_TRUE(defaults.flush());
    EXPECT_FALSE(defaults.hasUnsavedChanges());
  }
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask keeps all permission bits along with the set-ID and sticky bits, so the check demands
  // exactly read and write for the owner and nothing for anyone else.
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  Defaults reloaded("app.kelmora", file, manual());
  EXPECT_EQ(reloaded.boolValue("b"), true);
  EXPECT_EQ(reloaded.integer("i"), INT64_MIN);
  EXPECT_EQ(reloaded.doubleValue("d"), 0.1);
  EXPECT_EQ(reloaded.string("s"), "Grüße \"quoted\"");
  EXPECT_EQ(reloaded.data("data"), bytes);
  EXPECT_EQ(reloaded.data("empty"), Defaults::Bytes{});
  EXPECT_EQ(reloaded.date("when"), someDate);
  EXPECT_EQ(reloaded.array("a"), json::array({1, "two"}));
  EXPECT_EQ(reloaded.dictionary("o"), (json{{"k", 1}}));
  EXPECT_EQ(reloaded.jsonValue("j"), json(nullptr));
  EXPECT_FALSE(reloaded.contains("missing"));
}

TEST(Defaults, AValueOfTheWrongTypeReadsAsAbsent) {
  TempDir dir;
  Defaults defaults("d", dir / "d.json", manual());
  // The text looks like a number on purpose: reading it as an integer must give nothing rather
  // than a parsed 5.
  defaults.setString("text", "5");
  defaults.setInteger("count", 5);
  ASSERT_TRUE(defaults.setDouble("ratio", 2.0));
  defaults.setData("blob", {1, 2});
  defaults.setDate("when", someDate);
  ASSERT_TRUE(defaults.setArray("list", json::array()));

  EXPECT_FALSE(defaults.integer("text"));
  EXPECT_FALSE(defaults.boolValue("text"));
  EXPECT_FALSE(defaults.data("text"));
  EXPECT_FALSE(defaults.date("text"));
  EXPECT_FALSE(defaults.string("count"));
  EXPECT_FALSE(defaults.boolValue("count"));
  EXPECT_EQ(defaults.doubleValue("count"), 5.0);  // integers widen to doubles
  EXPECT_FALSE(defaults.integer("ratio"));
  EXPECT_FALSE(defaults.string("blob"));
  EXPECT_FALSE(defaults.string("when"));
  EXPECT_FALSE(defaults.dictionary("list"));
  EXPECT_FALSE(defaults.jsonValue("list"));
  EXPECT_TRUE(defaults.contains("text"));

  // The key asks for a bool where a string is stored. The typed read treats that as absent, so the
  // key's own default of true is returned.
  constexpr DefaultsKey<bool> flag{"text", true};
  EXPECT_TRUE(defaults.get(flag));  // falls back to the key's default
}

TEST(Defaults, MalformedEntriesInAFileReadAbsentAndAreKept) {
  TempDir dir;
  const fs::path file = dir / "d.json";
  // The entries are each wrong in a different way. The big number is the largest unsigned 64-bit
  // value, which would turn into -1 if forced into a signed integer, and 30 February is well
  // formed but no real date. Only typedDate, a whole second without a fraction, is valid.
  std::ofstream(file) << R"({"formatVersion":1,"values":{
      "wrongValue":{"type":"integer","value":"7"},
      "bigUnsigned":{"type":"integer","value":18446744073709551615},
      "badBase64":{"type":"data","value":"@@@="},
      "badDate":{"type":"date","value":"2026-02-30T00:00:00Z"},
      "typedDate":{"type":"date","value":"2026-12-15T03:00:00Z"},
      "future":{"type":"colour","value":"red"},
      "bare":3}})";
  {
    Defaults defaults("d", file, manual());
    EXPECT_FALSE(defaults.integer("wrongValue"));
    EXPECT_FALSE(defaults.integer("bigUnsigned"));
    EXPECT_FALSE(defaults.data("badBase64"));
    EXPECT_FALSE(defaults.date("badDate"));
    EXPECT_EQ(defaults.date("typedDate"), Defaults::Date::fromSecondsSince1970(1797303600));
    EXPECT_FALSE(defaults.integer("bare"));
    // Setting one new value makes the flush rewrite the file, which is the moment when entries the
    // store cannot interpret could be lost.
    defaults.setBool("new", true);
    ASSERT_TRUE(defaults.flush());
  }
  const json written = json::parse(slurp(file));
  EXPECT_EQ(written["values"]["future"], (json{{"type", "colour"}, {"value", "red"}}));
  EXPECT_EQ(written["values"]["bare"], 3);
  // Seven entries from the original file plus "new" make eight, so the malformed ones were written
  // back too.
  EXPECT_EQ(written["values"].size(), 8u);
}

TEST(Defaults, UnreadableFileIsKeptAsideBeforeTheFirstWrite) {
  // The three contents fail at different stages: invalid JSON, valid JSON that is not an object,
  // and an object with a format version other than the 1 used elsewhere.
  for (const char* broken : {"{not json", "[1,2]", R"({"formatVersion":2,"values":{}})"}) {
    TempDir dir;
    const fs::path file = dir / "d.json";
    std::ofstream(file) << broken;
    {
      Defaults untouched("d", file, manual());
      EXPECT_FALSE(untouched.contains("x"));
    }
    EXPECT_EQ(slurp(file), broken) << "a load without changes leaves the file alone";

    Defaults defaults("d", file, manual());
    // Only this change gives the flush something to write. The original must then be moved to a
    // new name before d.json is replaced, so the broken bytes stay available.
    defaults.setInteger("x", 1);
    ASSERT_TRUE(defaults.flush());
    const auto entries = names(dir.path());
    ASSERT_EQ(entries.size(), 2u) << broken;
    // A name sorts before a longer name that begins with it, so d.json comes first and the file
    // kept aside second.
    EXPECT_EQ(entries[0], "d.json");
    EXPECT_TRUE(entries[1].starts_with("d.json.unreadable-")) << entries[1];
    EXPECT_EQ(slurp(dir / entries[1]), broken);
    EXPECT_EQ(Defaults("d", file, manual()).integer("x"), 1);
  }
}

// The defaults load before the application knows whether it is the one running instance, so a
// temporary file beside the domain may be another instance's write in flight: loading leaves it for the
// start of the one instance to remove (tests/Mac/Foundation/LeftoverTemporariesTest.cpp).
TEST(Defaults, LoadingLeavesATemporaryFileAnotherInstanceMayBeWriting) {
  TempDir dir;
  const fs::path file = dir / "d.json";
  const fs::path writing = dir / ".d.json.tmp-0123456789abcdef0";
  std::ofstream(writing) << "{\"formatVersion\":1,\"val";
  // Five seconds before the start of this process makes the file look like a leftover by age
  // alone, and loading must still keep it.
  const auto earlier = std::chrono::system_clock::to_time_t(FileSystem::processStartTime()) - 5;
  const timespec times[2] = {{earlier, 0}, {earlier, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, writing.c_str(), times, 0), 0);
  Defaults defaults("d", file, manual());
  // The list holds the temporary file alone, which also shows that loading does not create d.json.
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{writing.filename()});
}

TEST(Defaults, FailedFlushKeepsTheOldFileAndTriesAgain) {
  TempDir dir;
  const fs::path file = dir / "d.json";
  Defaults defaults("d", file, manual());
  defaults.setInteger("x", 1);
  ASSERT_TRUE(defaults.flush());
  const std::string before = slurp(file);

  defaults.setInteger("x", 2);
  {
    // The fault lasts only for this block, so the flush after it runs normally. Failing at fsync
    // means the new content may already be written somewhere, yet it must not have taken the place
    // of the old file.
    test::ScopedFileFault full({FileOperation::fsync, ENOSPC, "d.json"});
    auto flushed = defaults.flush();
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error(), FileSystemError::noSpace);
  }
  EXPECT_EQ(slurp(file), before);
  // The change has to stay marked as unsaved after a failure, or the next flush would have nothing
  // to do and the value 2 would be lost.
  EXPECT_TRUE(defaults.hasUnsavedChanges());
  ASSERT_TRUE(defaults.flush());
  EXPECT_EQ(Defaults("d", file, manual()).integer("x"), 2);
}

TEST(Defaults, RegisteredDefaultsAnswerReadsButAreNeverWritten) {
  TempDir dir;
  const fs::path file = dir / "d.json";
  // The same key name is given 4 here and 6 when registered below, so each result shows which
  // layer answered: 4 before registration, 6 after it, 8 once stored, and 6 again when the stored
  // value is removed.
  constexpr DefaultsKey<std::int64_t> columns{"grid.columns.v1", 4};
  constexpr DefaultsKey<bool> showGrid{"grid.show.v1", true};
  const DefaultsKey<std::string> name{"library.name.v1", "Library"};
  {
    Defaults defaults("d", file, manual());
    EXPECT_EQ(defaults.get(columns), 4);
    defaults.registerDefaults(DefaultsKey<std::int64_t>{"grid.columns.v1", 6}, showGrid, name);
    // The null entry registers nothing, so "nan" is not reported as contained.
    defaults.registerDefaults(json{{"ratio", 1.5}, {"label", "x"}, {"nan", nullptr}});
    EXPECT_EQ(defaults.get(columns), 6);
    EXPECT_EQ(defaults.boolValue("grid.show.v1"), true);
    EXPECT_EQ(defaults.string("library.name.v1"), "Library");
    EXPECT_EQ(defaults.doubleValue("ratio"), 1.5);
    EXPECT_FALSE(defaults.contains("nan"));
    EXPECT_FALSE(defaults.hasUnsavedChanges());

    defaults.set(columns, 8);
    EXPECT_EQ(defaults.get(columns), 8);
    defaults.remove("grid.columns.v1");
    EXPECT_EQ(defaults.get(columns), 6);
    defaults.set(name, "Studio");

    const DefaultsKey<json> layout{"layout.v1", json::object()};
    const DefaultsKey<Defaults::Bytes> token{"token.v1", {}};
    EXPECT_EQ(defaults.get(layout), json::object());
    EXPECT_TRUE(defaults.get(token).empty());
    defaults.set(layout, json{{"split", 0.25}});
    EXPECT_EQ(defaults.get(layout), (json{{"split", 0.25}}));
    defaults.remove("layout.v1");
    ASSERT_TRUE(defaults.flush());
  }
  const json written = json::parse(slurp(file));
  // The columns and layout values were removed before the flush and registered defaults are not
  // stored, which leaves the library name as the single entry.
  EXPECT_EQ(written["values"].size(), 1u);
  EXPECT_EQ(written["values"]["library.name.v1"]["value"], "Studio");
}

TEST(Defaults, RefusesNonFiniteNumbers) {
  TempDir dir;
  Defaults defaults("d", dir / "d.json", manual());
  // JSON has no form for NaN or infinity, and the JSON library writes them as null, so an accepted
  // value would be lost on reload.
  EXPECT_FALSE(defaults.setDouble("d", NAN));
  EXPECT_FALSE(defaults.setDouble("d", INFINITY));
  // The check has to look inside containers as well, because one infinite element would be lost in
  // the same way.
  EXPECT_FALSE(defaults.setArray("a", json::array({1.0, INFINITY})));
  EXPECT_FALSE(defaults.setArray("a", json::object()));
  EXPECT_FALSE(defaults.setDictionary("o", json::array()));
  EXPECT_FALSE(defaults.contains("d"));
  EXPECT_FALSE(defaults.contains("a"));
  EXPECT_FALSE(defaults.hasUnsavedChanges());
}

TEST(Defaults, ObserversHearChangesOfTheirKeyOnly) {
  TempDir dir;
  Defaults defaults("d", dir / "d.json", manual());
  std::vector<std::string> heard;
  auto observation = defaults.observe("a", [&](std::string_view key) { heard.emplace_back(key); });
  auto other = defaults.observe("b", [&](std::string_view) { heard.emplace_back("b-observer"); });

  defaults.setInteger("a", 1);
  defaults.setInteger("a", 1);  // unchanged: no call
  defaults.setInteger("c", 1);
  defaults.registerDefaults(json{{"a", 5}});  // hidden behind the stored value: no call
  defaults.remove("a");                       // now reads the registered 5
  defaults.remove("a");                       // nothing stored: no call
  // The two calls come from the first set, absent to 1, and from the first remove, 1 to the
  // registered 5. The observer of "b" has heard nothing so far.
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "a"}));

  observation.cancel();
  defaults.setInteger("a", 2);
  EXPECT_EQ(heard.size(), 2u);
  { auto scoped = std::move(other); }
  // The observation for "b" was moved into a scope that has ended. Its destruction must
  // unsubscribe just as cancel() does, so the count stays at 2.
  defaults.setInteger("b", 2);
  EXPECT_EQ(heard.size(), 2u);
}

TEST(Defaults, ObservationMayOutliveItsDefaults) {
  TempDir dir;
  // Declared outside the block so that it outlives the defaults it is attached to.
  DefaultsObservation observation;
  {
    Defaults defaults("d", dir / "d.json", manual());
    observation = defaults.observe("a", [](std::string_view) {});
  }
  observation.cancel();  // must not touch the destroyed defaults
}

TEST(Defaults, ChangesReachTheDiskOnTheirOwnAfterTheDelay) {
  TempDir dir;
  Defaults::Options options;
  options.autoFlushDelay = std::chrono::milliseconds(1);
  Defaults defaults("d", dir / "d.json", options);
  defaults.setString("s", "saved");
  // The wait ends as soon as the change is saved, and the five seconds only bound a run in which
  // the timed write never happens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (defaults.hasUnsavedChanges() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_FALSE(defaults.hasUnsavedChanges());
  EXPECT_EQ(Defaults("d", dir / "d.json", manual()).string("s"), "saved");
}

TEST(Defaults, DomainsLiveInTheConfigFolder) {
  // The sandbox must exist before the first domain is opened, because the file path is taken from
  // the configuration folder in force at that time.
  test::XdgSandbox sandbox;
  auto standard = Defaults::standard();
  EXPECT_EQ(standard, Defaults::domain("app.kelmora"));
  EXPECT_EQ(standard->file(), sandbox.configHome() / "Kelmora/app.kelmora.json");
  standard->setBool("x", true);
  ASSERT_TRUE(standard->flush());
  EXPECT_TRUE(fs::exists(sandbox.configHome() / "Kelmora/app.kelmora.json"));
  // This value is deliberately not flushed. Closing the domains has to write it, and the newly
  // opened domain below must read it back.
  standard->setBool("y", true);
  Defaults::closeAllDomains();
  EXPECT_NE(Defaults::standard(), standard);
  EXPECT_EQ(Defaults::standard()->boolValue("y"), true);
  // A domain name becomes part of a file name, so one that climbs out of the folder, or an empty
  // one, must be refused with an exception.
  EXPECT_THROW(Defaults::domain("../evil"), std::invalid_argument);
  EXPECT_THROW(Defaults::domain(""), std::invalid_argument);
}

}  // namespace
}  // namespace kelmora
