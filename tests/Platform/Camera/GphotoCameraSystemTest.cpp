// Guards the libgphoto2 camera layer against losing files: a folder served by the "Directory Browse"
// driver must list every file (sub-folders walked, sizes and dates read), see files copied in after the
// first listing, and download each byte for byte without ever replacing an existing file.

#include "Platform/Camera/GphotoCameraSystem.hpp"

#include <gtest/gtest.h>

#include <gphoto2/gphoto2-result.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

// These tests drive a real libgphoto2 folder camera over a temporary card directory. A test writes
// files with fixed dates, opens the card through the fixture, lists it and downloads into the
// directory above the card, so a download never shows up in a listing. Each entry passed to
// download comes from an earlier listing, so opening and listing must come first. The last two
// tests leave that path: one runs several systems on separate threads, the other checks the error
// mapping with no camera at all.
void writeFile(const std::filesystem::path& path, const std::string& bytes, std::time_t mtime) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  // Access and modification time get the same value. The stream above is a temporary, so it is
  // flushed and closed by the end of its own statement. A stream still open here could write later
  // and replace the date just set.
  utimbuf times{mtime, mtime};
  ::utime(path.c_str(), &times);
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

// The result points into the caller's vector, so it is valid only while that listing is alive and
// unchanged. It is null when nothing matches. Only the name is compared, not the folder, so a test
// needs distinct file names across folders.
const CameraFileEntry* findEntry(const std::vector<CameraFileEntry>& files, std::string_view name) {
  auto found = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.name == name; });
  return found == files.end() ? nullptr : &*found;
}

class GphotoCameraSystemTest : public ::testing::Test {
 protected:
  // The declaration order matters: card is built from root, and system is given card when it is
  // constructed, so neither may move above what it uses.
  test::TempDir root{"kelmora-camera"};
  std::filesystem::path card = root / "card";
  GphotoCameraSystem system{{.directoryCameras = {card}, .detectUSB = false}};

  // The expectations here record a failure but do not stop the test. An empty list then throws
  // from at(0) instead of reading past the end, and a failed open gives null, which is why each
  // caller asserts the camera before using it.
  std::unique_ptr<Camera> openCard() {
    auto devices = system.listCameras();
    EXPECT_EQ(devices.size(), 1u);
    auto camera = system.open(devices.at(0));
    EXPECT_TRUE(camera.has_value()) << (camera ? "" : camera.error().description);
    return camera ? std::move(*camera) : nullptr;
  }
};

TEST_F(GphotoCameraSystemTest, ListsFilesOfEveryFolderWithSizeTypeAndDate) {
  writeFile(card / "DCIM/100TEST/IMG_0001.JPG", std::string(1234, 'a'), 1'700'000'000);
  writeFile(card / "DCIM/101TEST/IMG_0002.DNG", std::string(99, 'b'), 1'700'000'100);
  auto camera = openCard();
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->device().name, "Directory Browse");
  auto files = camera->listFiles();
  ASSERT_TRUE(files.has_value()) << files.error().description;

  const auto* first = findEntry(*files, "IMG_0001.JPG");
  ASSERT_TRUE(first);
  EXPECT_NE(first->folder.find("100TEST"), std::string::npos);
  EXPECT_EQ(first->size, 1234);
  EXPECT_EQ(first->mimeType.value_or(""), "image/jpeg");
  ASSERT_TRUE(first->creationDate);
  EXPECT_EQ(first->creationDate->secondsSince1970(), 1'700'000'000);
  const auto* second = findEntry(*files, "IMG_0002.DNG");
  ASSERT_TRUE(second);
  EXPECT_NE(second->folder.find("101TEST"), std::string::npos);
  EXPECT_EQ(second->size, 99);
}

TEST_F(GphotoCameraSystemTest, SeesFilesCopiedInAfterTheFirstListing) {
  writeFile(card / "DCIM/100TEST/IMG_0001.JPG", "one", 1'700'000'000);
  auto camera = openCard();
  ASSERT_TRUE(camera);
  // This first listing is part of the scenario: the same open camera has now read the folder once,
  // so the second listing must not answer from what was remembered.
  ASSERT_EQ(camera->listFiles()->size(), 1u);
  writeFile(card / "DCIM/100TEST/IMG_0002.JPG", "two", 1'700'000'050);
  auto files = camera->listFiles();
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(files->size(), 2u);
  EXPECT_TRUE(findEntry(*files, "IMG_0002.JPG"));
  // A folder camera sends no events; the caller re-lists.
  auto events = camera->pollEvents(std::chrono::milliseconds(0));
  ASSERT_TRUE(events.has_value());
  EXPECT_TRUE(events->empty());
}

TEST_F(GphotoCameraSystemTest, DownloadsByteEqualAndNeverReplaces) {
  std::string bytes(200'000, '\0');
  // Seven shares no factor with 256, so each run of 256 bytes holds every byte value once,
  // including zero and line ends. Index 36 gives 252 and index 37 gives 259, which wraps to 3. A
  // text conversion or a cut at a zero byte would therefore show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  writeFile(card / "DCIM/100TEST/IMG_0042.JPG", bytes, 1'700'000'000);
  auto camera = openCard();
  ASSERT_TRUE(camera);
  auto files = camera->listFiles();
  ASSERT_TRUE(files.has_value());
  const auto* entry = findEntry(*files, "IMG_0042.JPG");
  ASSERT_TRUE(entry);

  const auto target = root / "out.jpg";
  ASSERT_TRUE(camera->download(*entry, target).has_value());
  EXPECT_EQ(readAll(target), bytes);

  // The target exists now, so this call must fail with a file system error, and the comparison
  // below shows that the refused download did not truncate or rewrite the file.
  auto again = camera->download(*entry, target);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().domain, CameraError::posixDomain);
  EXPECT_EQ(readAll(target), bytes);
}

TEST_F(GphotoCameraSystemTest, FullDiskLeavesNoPartialDownload) {
  writeFile(card / "DCIM/100TEST/IMG_0001.JPG", std::string(5000, 'z'), 1'700'000'000);
  auto camera = openCard();
  ASSERT_TRUE(camera);
  auto files = camera->listFiles();
  ASSERT_TRUE(files.has_value());
  const auto target = root / "full.jpg";
  // The fault is set up only after listing and names the target file, so the write of the download
  // is what fails. The test expects the original ENOSPC code to come through and no file to
  // remain.
  test::ScopedFileFault full({FileOperation::write, ENOSPC, "full.jpg"});
  auto result = camera->download(files->at(0), target);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().domain, CameraError::posixDomain);
  EXPECT_EQ(result.error().code, ENOSPC);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(GphotoCameraSystemTest, MissingFileIsAnUnsupportedFileError) {
  writeFile(card / "DCIM/100TEST/IMG_0001.JPG", "x", 1'700'000'000);
  auto camera = openCard();
  ASSERT_TRUE(camera);
  auto files = camera->listFiles();
  ASSERT_TRUE(files.has_value());
  // The file goes away after the listing, so the entry passed to download is stale. The error must
  // come from the camera domain, since it is the source that failed and not the target disk.
  std::filesystem::remove(card / "DCIM/100TEST/IMG_0001.JPG");
  auto result = camera->download(files->at(0), root / "gone.jpg");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().domain, CameraError::cameraDomain);
  EXPECT_FALSE(std::filesystem::exists(root / "gone.jpg"));
}

// The application runs several camera systems (the transfer service's poll, the workspace's browser):
// each loads and unloads libgphoto2's drivers on threads of its own, at the same time as the others.
TEST_F(GphotoCameraSystemTest, SystemsOnSeveralThreadsLoadAndCloseDriversAtOnce) {
  writeFile(card / "DCIM/100TEST/IMG_0001.JPG", "x", 1'700'000'000);
  std::atomic<int> listed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 3; ++round) {
        // Each round builds and destroys its own system, so loading and closing overlap between
        // the threads. USB detection is on, so cameras attached to the machine may be listed too,
        // and the port comparison below skips them.
        GphotoCameraSystem own{{.directoryCameras = {card}, .detectUSB = true}};
        for (const auto& device : own.listCameras()) {
          if (device.port != GphotoCameraSystem::directoryCamera(card).port) continue;
          auto camera = own.open(device);
          if (!camera) continue;
          auto files = (*camera)->listFiles();
          if (files && files->size() == 1u) ++listed;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Four threads with three rounds each give 12. A round that fails to open or list the card adds
  // nothing, so a lower count is how a failure inside a thread becomes visible.
  EXPECT_EQ(listed.load(), 12);
}

TEST(GphotoResultMapping, MapsTheCodesTheServiceClassifies) {
  struct Case {
    int result;
    std::int64_t code;
  } cases[] = {
      {GP_ERROR_TIMEOUT, CameraError::timedOut},
      {GP_ERROR_CAMERA_BUSY, CameraError::deviceBusy},
      {GP_ERROR_IO_USB_CLAIM, CameraError::heldByOtherProgram},
      {GP_ERROR_IO_LOCK, CameraError::heldByOtherProgram},  // another process locked it, not our session
      {GP_ERROR_IO, CameraError::generalFailure},
      {GP_ERROR_IO_USB_FIND, CameraError::deviceGone},
      {GP_ERROR_NOT_SUPPORTED, CameraError::generalFailure},
  };
  for (const auto& c : cases) {
    auto error = GphotoCameraSystem::mapGphotoResult(c.result, "x");
    EXPECT_EQ(error.code, c.code) << c.result;
    EXPECT_EQ(error.domain, CameraError::cameraDomain);
  }
  // The message for a camera claimed elsewhere has to name gvfs, so that the user learns which
  // program may be holding it.
  EXPECT_NE(GphotoCameraSystem::mapGphotoResult(GP_ERROR_IO_USB_CLAIM, "open").description.find("gvfs"),
            std::string::npos);
}

}  // namespace
}  // namespace kelmora
