// Guards against publication replacing an existing file, leaving temporary files behind, or reporting
// success when nothing reached the final name.
#include "Mac/Conversion/ImageConvertPublication.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "Shared/Conversion/ImageConvertNaming.hpp"
#include "tests/Mac/Conversion/ConversionTestTools.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using namespace ImageConvertPublication;
using testing::folderNames;
using testing::readFile;

// Publishes five bytes into a fresh folder and then looks at the whole folder, not just at the
// result, so that leftovers show up. The usual path is to choose a free final name, get a
// temporary name in the same folder, and publish from one to the other. Other tests break that
// path with injected file faults, a cancel or a name taken in between. The rest cover hidden
// outputs, first with real files and then as a bare rule with scripted answers.
const ImageConvertBytes kBytes{1, 2, 3, 4, 5};
auto never = [] { return false; };

TEST(ImageConvertPublication, PublishesUnderTheNextFreeNameWithoutReplacing) {
  test::TempDir dir;
  testing::writeFile(dir / "photo.jpg", {9});
  testing::writeFile(dir / "photo-2.jpg", {9});
  // Both "photo.jpg" and "photo-2.jpg" are taken, so counting goes on to 3. A name that is free,
  // as "scan" below, comes back unchanged, with or without an extension.
  const auto final = uniqueURL(dir.path(), "photo.jpg");
  EXPECT_EQ(final.filename(), "photo-3.jpg");
  EXPECT_EQ(uniqueURL(dir.path(), "scan").filename(), "scan");

  const auto temp = temporaryOutputURL(dir.path());
  // The temporary file must sit in the folder of the final one, since a rename cannot cross file
  // systems.
  EXPECT_EQ(temp.parent_path(), dir.path());
  EXPECT_TRUE(ImageConvertNaming::isConverterTemporaryName(temp.filename().string()));

  auto out = publishEncodedOutput(kBytes, temp, final, never);
  EXPECT_EQ(out.error, std::nullopt);
  EXPECT_EQ(out.outputURL, final);
  EXPECT_EQ(readFile(final), kBytes);
  EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"photo-2.jpg", "photo-3.jpg", "photo.jpg"}));
}

TEST(ImageConvertPublication, ANameTakenAfterItWasChosenIsNeverOverwritten) {
  test::TempDir dir;
  // Choosing a name does not reserve it. The file can appear before publishing, so the move itself
  // has to refuse an existing target.
  const auto final = uniqueURL(dir.path(), "photo.jpg");
  testing::writeFile(final, {42});  // another writer wins the race for the name
  auto out = publishEncodedOutput(kBytes, temporaryOutputURL(dir.path()), final, never);
  // The job fails, its temporary file goes, and the other writer's file is untouched.
  EXPECT_EQ(out.error, ImageConvertError::writeFailed);
  EXPECT_FALSE(out.outputURL);
  EXPECT_EQ(readFile(final), (ImageConvertBytes{42}));
  EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"photo.jpg"});
}

TEST(ImageConvertPublication, FailuresAndCancelLeaveNothingBehind) {
  // One row for each way to fail. An empty fault means that the file operations work normally.
  struct Case {
    const char* what;
    std::optional<FileFault> fault;
    bool foreignTemp;
    bool cancel;
    ImageConvertError error;
  };
  const Case cases[] = {
      {"foreign temporary name", std::nullopt, true, false, ImageConvertError::writeFailed},
      {"cancel after writing", std::nullopt, false, true, ImageConvertError::cancelled},
      {"disk full", FileFault{FileOperation::write, ENOSPC}, false, false, ImageConvertError::writeFailed},
      {"fsync fails", FileFault{FileOperation::fsync, EIO}, false, false, ImageConvertError::writeFailed},
      {"move fails", FileFault{FileOperation::rename, EIO}, false, false, ImageConvertError::writeFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    std::optional<test::ScopedFileFault> fault;
    if (c.fault) fault.emplace(*c.fault);
    // "photo.jpg" is not a name the converter gives its temporary files, so publishing must refuse
    // it and create nothing under it.
    const auto temp = c.foreignTemp ? dir / "photo.jpg" : temporaryOutputURL(dir.path());
    auto out = publishEncodedOutput(kBytes, temp, dir / "out.jpg", [&] { return c.cancel; });
    // Ends the fault before the checks, so that it covers publishing alone.
    fault.reset();
    EXPECT_EQ(out.error, c.error);
    EXPECT_FALSE(out.outputURL);
    // Covers the temporary and the final name at once.
    EXPECT_TRUE(folderNames(dir.path()).empty());
  }
}

// A file a file manager would hide is made visible where that can be done, and otherwise reported; it
// stays where it was published either way.
TEST(ImageConvertPublication, AHiddenOutputIsUnhiddenOrReported) {
  // An empty hiddenListAfter means that the list is not checked in that row.
  struct Case {
    const char* what;
    std::string finalName;
    std::optional<std::string> hiddenList;  // the folder's ".hidden" before publishing
    bool listRewriteFails;
    std::optional<ImageConvertError> error;
    std::optional<std::string> hiddenListAfter;
  };
  const Case cases[] = {
      {"plain name", "out.jpg", std::nullopt, false, std::nullopt, std::nullopt},
      {"leading dot", ".photo.jpg", std::nullopt, false, ImageConvertError::writeFailed, std::nullopt},
      {"listed as hidden", "out.jpg", "keep.jpg\nout.jpg\n", false, std::nullopt, "keep.jpg\n"},
      {"list cannot be rewritten", "out.jpg", "out.jpg\n", true, ImageConvertError::writeFailed, "out.jpg\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const auto list = dir / ".hidden";
    if (c.hiddenList) testing::writeFile(list, {c.hiddenList->begin(), c.hiddenList->end()});
    std::optional<test::ScopedFileFault> fault;
    // The fault names ".hidden", so rewriting the list fails while the move of the output still
    // succeeds.
    if (c.listRewriteFails) fault.emplace(FileFault{FileOperation::rename, EIO, ".hidden"});
    const auto final = dir / c.finalName;
    auto out = publishEncodedOutput(kBytes, temporaryOutputURL(dir.path()), final, never);
    fault.reset();
    EXPECT_EQ(out.error, c.error);
    // Unlike the failures above, an error here comes together with an output URL. A caller cannot
    // take an error to mean that no file was made.
    EXPECT_EQ(out.outputURL, final);
    EXPECT_EQ(readFile(final), kBytes);
    if (c.hiddenListAfter) {
      const auto after = readFile(list);
      EXPECT_EQ(std::string(after.begin(), after.end()), *c.hiddenListAfter);
    }
  }
}

TEST(ImageConvertPublication, HiddenFlagIsReadFromNameAndFolderList) {
  test::TempDir dir;
  EXPECT_FALSE(freshIsHidden(dir / "missing.jpg").has_value());
  // The result has two layers: the outer one is empty when the file cannot be read, the inner one
  // when its state is unknown. Both are flattened to nullopt here, which equals neither true nor
  // false.
  auto hidden = [&](const char* name) { return freshIsHidden(dir / name).value_or(std::nullopt); };
  testing::writeFile(dir / "a.jpg", {1});
  testing::writeFile(dir / ".b.jpg", {1});
  EXPECT_EQ(hidden("a.jpg"), std::optional<bool>(false));
  EXPECT_EQ(hidden(".b.jpg"), std::optional<bool>(true));
  testing::writeFile(dir / ".hidden", {'a', '.', 'j', 'p', 'g'});  // last line without a newline
  // The same file gave false a few lines up, so the answer must be read afresh and not remembered.
  EXPECT_EQ(hidden("a.jpg"), std::optional<bool>(true));
}

TEST(ImageConvertPublication, RemovesOnlyItsOwnTemporaryFiles) {
  test::TempDir dir;
  testing::writeFile(dir / "photo.jpg", {1});
  // The name is not one of the converter's temporary names, so the file stays although it was
  // passed in directly.
  removeOwnTemporary(dir / "photo.jpg");
  EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"photo.jpg"});
  const auto temp = temporaryOutputURL(dir.path());
  testing::writeFile(temp, {1});
  removeOwnTemporary(temp);
  EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"photo.jpg"});
}

TEST(ImageConvertPublication, VisibilityRule) {
  using R = std::expected<std::optional<bool>, int>;
  // Hands out the given answers one per call. The list is shared, so copies of the callable go on
  // from the same place. Each list must be long enough for the reads the rule makes, as front() on
  // an empty vector is undefined.
  auto reads = [](std::vector<R> answers) {
    auto shared = std::make_shared<std::vector<R>>(std::move(answers));
    return [shared]() {
      R r = shared->front();
      shared->erase(shared->begin());
      return r;
    };
  };
  // Hidden at first, corrected, then read again: the second read decides, not the success of the
  // correction.
  EXPECT_EQ(resolveVisibility(reads({true, false}), [] { return true; }),
            VisibilityOutcome::confirmedVisible);
  EXPECT_EQ(resolveVisibility(reads({true, true}), [] { return true; }), VisibilityOutcome::stillHidden);
  // A failed correction ends the matter, so one answer is enough.
  EXPECT_EQ(resolveVisibility(reads({true}), [] { return false; }), VisibilityOutcome::correctionFailed);
  // A failed read and an unknown state lead to the same outcome, even though the correction would
  // have succeeded.
  EXPECT_EQ(resolveVisibility(reads({std::unexpected(5)}), [] { return true; }),
            VisibilityOutcome::unsupported);
  EXPECT_EQ(resolveVisibility(reads({std::nullopt}), [] { return true; }), VisibilityOutcome::unsupported);
  EXPECT_EQ(resolveVisibility(reads({false}), [] { return true; }), VisibilityOutcome::confirmedVisible);
}

}  // namespace
}  // namespace kelmora
