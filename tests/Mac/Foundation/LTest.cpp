// Guards the interface texts with counts and arguments: the shipped English catalogue has every key with
// the right plural forms, translations may reorder arguments, and missing keys or broken catalogue
// files never blank a text.
#include "Mac/Foundation/L.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <vector>

#include "Mac/Foundation/AppStringCatalog.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Log/LogCapture.hpp"
#include "tests/Support/Paths/ScopedEnv.hpp"

namespace kelmora {
namespace {

// Without the variable the path is relative to the working folder, so the tests then have to be
// started from the top of the source tree.
std::filesystem::path shippedStrings() {
  const char* source = std::getenv("KELMORA_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / "resources" / "strings";
}

// Installs for the whole process, not for one test. The region matters as well as the language,
// since it decides how numbers inside the texts are grouped.
void useShippedEnglish() {
  AppStringCatalog::install(
      std::make_shared<const StringCatalog>(AppStringCatalog::load(shippedStrings(), "en_US")));
}

// Each test installs its own catalogue; the next test program in the same process starts from the
// catalogue found on first use again.
class LTest : public ::testing::Test {
 protected:
  void TearDown() override { AppStringCatalog::install(nullptr); }
};

// The stream is a temporary, so the file is flushed and closed when the statement ends and a load
// right after it sees the whole text.
void write(const std::filesystem::path& file, std::string_view text) {
  std::ofstream(file) << text;
}

TEST_F(LTest, EnglishCountTextsHaveSingularAndPlural) {
  useShippedEnglish();
  // Zero has its own column because English uses the plural there, so a rule such as "more than
  // one" would give the wrong form.
  struct Case {
    std::function<std::string(std::int64_t)> text;
    const char* zero;
    const char* one;
    const char* two;
    const char* five;
  };
  const std::vector<Case> cases{
      {L::filesReceived, "0 files received", "1 file received", "2 files received", "5 files received"},
      {L::shootingPhotosSelected, "0 photos selected", "1 photo selected", "2 photos selected",
       "5 photos selected"},
      {L::iPhonePeerFileCount, "0 files", "1 file", "2 files", "5 files"},
      {L::attributeValueCount, "0 values", "1 value", "2 values", "5 values"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text(0), c.zero);
    EXPECT_EQ(c.text(1), c.one);
    EXPECT_EQ(c.text(2), c.two);
    EXPECT_EQ(c.text(5), c.five);
  }
  // Counts are grouped for the catalogue's locale: 1,234 here, but 1.500 under de_DE further down.
  EXPECT_EQ(L::filesReceived(1234), "1,234 files received");
}

TEST_F(LTest, EveryTextOfLHasAnEnglishEntry) {
  useShippedEnglish();
  const auto catalog = AppStringCatalog::current();
  // The placeholders are part of the key, so "%lld" must match to the letter. The list is kept by
  // hand: a new text in L is checked only once its key is added here. Asking the catalogue
  // directly is needed because a missing key would otherwise just show up as its own name.
  for (const char* key : {"shooting.manage.delete.message %lld",
                          "shooting.workspace.selected %lld",
                          "shooting.workspace.trash_title %lld",
                          "shooting.workspace.trashed %lld",
                          "shooting.workspace.trash_failed %lld",
                          "shooting.history.batch.selected %lld",
                          "shooting.history.batch.delete_title %lld",
                          "shooting.history.batch.trashed %lld",
                          "shooting.history.batch.failed %lld",
                          "shooting.history.batch.retained %lld",
                          "count.files_received %lld",
                          "iphone_peer.offer.file_count %lld",
                          "shooting.attributes.value_count %lld",
                          "iphone_peer.offer.photos_videos %lld",
                          "iphone_peer.offer.other_files %lld",
                          "mac.send_to_iphone.completed_to %lld %@",
                          "format.speed_per_second",
                          "mac.send_to_iphone.waiting_for",
                          "mac.send_to_iphone.transferring_n_of_m",
                          "mac.send_to_iphone.bytes_of",
                          "mac.send_to_iphone.remove_named"}) {
    EXPECT_TRUE(catalog->contains(key)) << key;
  }
  // And the texts hold what goes into them.
  EXPECT_EQ(L::shootingTrashTitle(2), "Move 2 photos to the Trash?");
  // The count alone picks the plural form; the name is put in unchanged, apostrophe included.
  EXPECT_EQ(L::macSendCompletedDetail(1, "Anna's iPhone"), "1 file sent to Anna's iPhone");
  EXPECT_EQ(L::macSendCompletedDetail(3, "Anna's iPhone"), "3 files sent to Anna's iPhone");
  EXPECT_EQ(L::macSendTransferring(2, 9), "Sending 2 of 9\u2026");
  EXPECT_EQ(L::macSendWaitingFor("Studio"), "Waiting for Studio to accept\u2026");
  EXPECT_EQ(L::macSendRemove("IMG_1.HEIC"), "Remove IMG_1.HEIC");
}

TEST_F(LTest, SizesAndSpeedsUseDecimalByteCounts) {
  useShippedEnglish();
  // Units are powers of 1000: 1,500,000 bytes are 1.5 MB, where units of 1024 would give about
  // 1.4. A zero decimal is dropped, hence "3 MB".
  EXPECT_EQ(L::macSendBytesOf(1'500'000, 3'000'000), "1.5 MB of 3 MB");
  // The order of rounding shows here: 1499.5 becomes 1500 bytes, then 1.5 KB, then 2 KB. Rounding
  // 1.4995 KB directly would give 1 KB. Megabytes keep one decimal, as the next line shows.
  EXPECT_EQ(L::formatSpeed(1499.5), "2 KB/s");  // rounded to 1500 bytes first
  EXPECT_EQ(L::formatSpeed(2'340'000.4), "2.3 MB/s");
  // Neither 1e300 nor NaN fits a 64-bit byte count, and C++ leaves converting such values to an
  // integer undefined, so a dash takes the place of the number.
  EXPECT_EQ(L::formatSpeed(1e300), "\u2014/s");
  EXPECT_EQ(L::formatSpeed(std::numeric_limits<double>::quiet_NaN()), "\u2014/s");
}

TEST_F(LTest, BatchBreakdownShowsOnlyTheCountsAboveZero) {
  useShippedEnglish();
  // With nothing to count the result is no text at all, not an empty one, and a negative count is
  // treated like zero.
  EXPECT_EQ(L::iPhonePeerBatchBreakdown(0, 0), std::nullopt);
  EXPECT_EQ(L::iPhonePeerBatchBreakdown(-1, 0), std::nullopt);
  EXPECT_EQ(L::iPhonePeerBatchBreakdown(3, 0), "3 photos and videos");
  EXPECT_EQ(L::iPhonePeerBatchBreakdown(0, 2), "2 other files");
  // Each part picks its plural from its own count, and the separator appears only when both parts
  // do.
  EXPECT_EQ(L::iPhonePeerBatchBreakdown(3, 2), "3 photos and videos \u00B7 2 other files");
  EXPECT_EQ(L::iPhonePeerBatchBreakdown(1, 1), "1 photo or video \u00B7 1 other file");
}

TEST_F(LTest, TranslationsReorderArgumentsAndFallBackToEnglish) {
  const test::TempDir folder;
  // The German table below leaves out both of these keys, so they show that the fallback works key
  // by key and not for a whole table.
  write(folder.path() / "en.json", R"({"mac.send_to_iphone.bytes_of": "%1$@ of %2$@", "only.english": "E"})");
  // The numbers in the placeholders refer to the order of the arguments in the call, not to their
  // place in the text. For (2, 9), %2$lld takes 9 and %1$lld takes 2, which gives "Noch 9, jetzt
  // 2".
  write(folder.path() / "de.json",
        R"({"mac.send_to_iphone.completed_to %lld %@": {"one": "An %2$@: %1$lld Datei",
                                                        "other": "An %2$@: %1$lld Dateien"},
            "mac.send_to_iphone.transferring_n_of_m": "Noch %2$lld, jetzt %1$lld"})");
  AppStringCatalog::install(
      std::make_shared<const StringCatalog>(AppStringCatalog::load(folder.path(), "de_DE")));
  EXPECT_EQ(L::macSendCompletedDetail(1, "Studio"), "An Studio: 1 Datei");
  EXPECT_EQ(L::macSendCompletedDetail(1500, "Studio"), "An Studio: 1.500 Dateien");
  EXPECT_EQ(L::macSendTransferring(2, 9), "Noch 9, jetzt 2");
  // The sentence falls back to English, but its numbers still follow the chosen locale, hence the
  // decimal comma in "1,5 MB".
  EXPECT_EQ(L::macSendBytesOf(1'500'000, 3'000'000), "1,5 MB of 3 MB");
  EXPECT_EQ(L::text("only.english"), "E");
}

TEST_F(LTest, MissingKeysReadAsTheKeyWithCountsFilled) {
  AppStringCatalog::install(std::make_shared<const StringCatalog>());
  // The key itself serves as the format, so its %lld is still replaced by the count.
  EXPECT_EQ(L::filesReceived(3), "count.files_received 3");
  EXPECT_EQ(L::macSendCompletedDetail(2, "X"), "mac.send_to_iphone.completed_to 2 X");
  // This key carries no placeholder, so the name has nowhere to go and is dropped.
  EXPECT_EQ(L::macSendWaitingFor("X"), "mac.send_to_iphone.waiting_for");
  EXPECT_EQ(L::text("mac.mode.receive"), "mac.mode.receive");
}

TEST_F(LTest, ABrokenTranslationIsSkippedWithAnErrorLine) {
  const test::TempDir folder;
  write(folder.path() / "en.json", R"({"mac.mode.receive": "Receive"})");
  // The JSON breaks off after the colon, so the whole table fails to parse and not just one entry.
  write(folder.path() / "fr.json", R"({"mac.mode.receive": )");
  // The error line is written during the load, so the capture must come first.
  test::LogCapture capture;
  const StringCatalog catalog = AppStringCatalog::load(folder.path(), "fr_FR");
  EXPECT_EQ(catalog.text("mac.mode.receive"), "Receive");
  EXPECT_TRUE(capture.contains("STRINGS table skipped name=fr.json"));
}

TEST_F(LTest, TheCatalogueFolderComesFromTheOverrideOrBesideTheProgram) {
  const test::TempDir folder;
  {
    const test::ScopedEnv overridden("KELMORA_STRINGS_DIR", folder.path().string());
    EXPECT_EQ(AppStringCatalog::directory(), folder.path());
  }
  {
    // An override that points nowhere gives no folder; it does not fall back to the one beside the
    // program.
    const test::ScopedEnv overridden("KELMORA_STRINGS_DIR", (folder.path() / "missing").string());
    EXPECT_EQ(AppStringCatalog::directory(), std::nullopt);
  }
  // Clears a value set outside the test, which would otherwise win over the search beside the
  // program.
  const test::ScopedEnv unset("KELMORA_STRINGS_DIR", std::nullopt);
  // The build copies the catalogue one folder above the test programs.
  const auto found = AppStringCatalog::directory();
  ASSERT_TRUE(found);
  EXPECT_TRUE(std::filesystem::exists(*found / "en.json"));
}

}  // namespace
}  // namespace kelmora
