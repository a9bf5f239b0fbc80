// Guards the repeated replacement of one file that writes only what changed since its last content: a
// file whose bytes are not exactly the text given (a stale part of the prepared copy kept, a tail left
// past a shorter text), a name left in the folder, a replaced file that loses its mode, and a failed
// step that changes the file or spoils the next replacement.
#include "Platform/FileSystem/StagedFileReplacement.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

std::string stagedFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> stagedFolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// A text of `size` bytes that differs from position to position, so a part kept at a wrong offset shows.
std::string stagedPattern(std::size_t size, char salt = 'a') {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(salt + (i * 7 + i / 251) % 26);
  return text;
}

TEST(StagedFileReplacement, EachReplacementLeavesExactlyTheTextAndWritesOnlyFromItsFirstChange) {
  test::TempDir folder{"kelmora-staged"};
  const fs::path target = folder / "record.json";
  StagedFileReplacement file(target, 0);

  const std::string base = stagedPattern(3 << 20);  // several copy steps' worth
  const std::size_t b = base.size();
  std::string middle = base + "tail";
  middle[b / 2] = '#';
  const std::string shorter = middle.substr(0, b / 3);
  std::string first = shorter;
  first[0] = '#';
  // Changes away from the pages the comparison steps by: inside one, and in the page the text ends in.
  std::string insidePage = base + "xy";
  insidePage[b / 4 + 1001] = '#';
  std::string lastByte = insidePage;
  lastByte[b + 1] = '!';
  std::string inLastPage = lastByte;
  inLastPage[b] = '?';
  // The copy for a replacement holds the last text as far as that one repeated the text before it, so
  // a replacement writes from the earlier of the two places where the texts began to differ.
  struct Step {
    const char* what;
    std::string text;
    std::size_t written;
  };
  const std::vector<Step> steps{
      {"the first write", base, b},
      {"grown at its end, nothing copied yet", base + "tail", b + 4},
      {"the same again", base + "tail", 4},
      {"changed in the middle", middle, b + 4 - b / 2},
      {"cut short", shorter, 0},
      {"changed at its first byte", first, b / 3},
      {"emptied", "", 0},
      {"filled again", base, b},
      {"grown after nothing was repeated", base + "x", b + 1},
      {"grown again", base + "xy", 2},
      {"changed inside a page", insidePage, b + 2 - (b / 4 + 1001)},
      {"changed at its last byte", lastByte, b + 2 - (b / 4 + 1001)},
      {"changed in the page its end is in", inLastPage, 2},
  };
  std::string last;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    file.awaitPreparation();
    ASSERT_TRUE(file.replace(step.text, last));
    EXPECT_EQ(stagedFileText(target), step.text);
    EXPECT_EQ(file.lastWrittenBytes(), step.written);
    EXPECT_EQ(stagedFolderNames(folder.path()), std::vector<std::string>{"record.json"});
    last = step.text;
  }
}

TEST(StagedFileReplacement, AReplacementBeforeTheCopyIsPreparedWritesTheRestItself) {
  test::TempDir folder{"kelmora-staged"};
  const fs::path target = folder / "record.json";
  StagedFileReplacement file(target, 0);
  std::string last;
  // No waiting between them: each replacement stops the copy wherever it got.
  for (int round = 0; round < 6; ++round) {
    std::string text = stagedPattern(17 << 20) + std::to_string(round);
    ASSERT_TRUE(file.replace(text, last));
    ASSERT_EQ(stagedFileText(target), text) << round;
    last = std::move(text);
  }
}

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A store keeps one of these per shooting it wrote: only a large record may keep files open for its
// next write.
TEST(StagedFileReplacement, ATextBelowTheMinimumIsWrittenWholeAndKeepsNoFileOpen) {
  test::TempDir folder{"kelmora-staged"};
  const fs::path target = folder / "record.json";
  StagedFileReplacement file(target, 1 << 20);
  const std::string large = stagedPattern(2 << 20);
  const std::string small = large.substr(0, 1000);
  // Once first, so that what the copy's threads open for themselves is open before the count.
  ASSERT_TRUE(file.replace(large, ""));
  file.awaitPreparation();
  ASSERT_TRUE(file.replace(small, large));
  const std::size_t before = openDescriptors();
  ASSERT_TRUE(file.replace(large, small));
  ASSERT_TRUE(file.replace(large, large));
  file.awaitPreparation();
  EXPECT_GT(openDescriptors(), before);
  ASSERT_TRUE(file.replace(small, large));
  EXPECT_EQ(file.lastWrittenBytes(), small.size());
  EXPECT_EQ(stagedFileText(target), small);
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(stagedFolderNames(folder.path()), std::vector<std::string>{"record.json"});
}

TEST(StagedFileReplacement, KeepsTheModeOfTheFileItReplaces) {
  test::TempDir folder{"kelmora-staged"};
  const fs::path target = folder / "record.json";
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0640);
  StagedFileReplacement file(target, 0);
  ASSERT_TRUE(file.replace("new", ""));
  file.awaitPreparation();
  ASSERT_TRUE(file.replace("newer", "new"));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(stagedFileText(target), "newer");
}

// A process killed between naming the new content and renaming it over the target leaves that name in
// the folder: it must be one the start-up clean-up knows, or it would stay and keep the folder from
// being deleted as holding a file that is not part of it.
TEST(StagedFileReplacement, TheNameBeforeTheRenameIsATemporaryNameTheCleanUpKnows) {
  test::TempDir folder{"kelmora-staged"};
  const fs::path target = folder / "record.json";
  StagedFileReplacement file(target, 0);
  const std::string first = stagedPattern(1 << 20);
  ASSERT_TRUE(file.replace(first, ""));
  file.awaitPreparation();
  std::vector<std::string> named;
  test::ScopedFileFault look({FileOperation::rename, 0, "record.json", 0, 1, [&] {
                                for (const auto& name : stagedFolderNames(folder.path()))
                                  if (name != "record.json") named.push_back(name);
                              }});
  std::string next = first;
  next[10] = '#';
  ASSERT_TRUE(file.replace(next, first));
  ASSERT_EQ(named.size(), 1u);
  EXPECT_TRUE(FileSystem::isTemporaryName(named.front())) << named.front();
}

TEST(StagedFileReplacement, AFailedStepLeavesTheLastContentAndTheNextReplacementWritesAllOfIt) {
  const std::vector<FileFault> faults{
      {FileOperation::open, EACCES, "record.json"},   {FileOperation::write, ENOSPC, "record.json"},
      {FileOperation::fsync, EIO, "record.json"},     {FileOperation::link, EIO, "record.json"},
      {FileOperation::rename, ENOSPC, "record.json"}, {FileOperation::truncate, EIO, "record.json"},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault.operation));
    test::TempDir folder{"kelmora-staged"};
    const fs::path target = folder / "record.json";
    StagedFileReplacement file(target, 0);
    const std::string first = stagedPattern(2 << 20);
    ASSERT_TRUE(file.replace(first, ""));
    ASSERT_TRUE(file.replace(first, first));  // so that the next copy holds all of it
    file.awaitPreparation();
    // Shorter, so the truncation runs as well.
    std::string refused = first.substr(0, first.size() - 10);
    refused[100] = '#';
    {
      test::ScopedFileFault refusal(fault);
      EXPECT_FALSE(file.replace(refused, first));
    }
    EXPECT_EQ(stagedFileText(target), first);
    EXPECT_EQ(stagedFolderNames(folder.path()), std::vector<std::string>{"record.json"});
    std::string next = first + "more";
    next[200] = '#';
    ASSERT_TRUE(file.replace(next, first));
    EXPECT_EQ(stagedFileText(target), next);
    file.awaitPreparation();
    ASSERT_TRUE(file.replace(next + "!", next));
    EXPECT_EQ(stagedFileText(target), next + "!");
    // Copied as far as `next` repeated the first text.
    EXPECT_EQ(file.lastWrittenBytes(), next.size() + 1 - 200);
  }
}

}  // namespace
}  // namespace kelmora
