// Guards the hand-off of a RAW photo to Lightroom: a version package laid out where the shooting does
// not look for it, a sidecar or DNG patch that does not carry the photo's settings, a preview larger than
// asked, a new version made preferred, a working copy handed to the application split or expanded by a
// shell, half-made packages or the folders made for them left behind by a failure (no Lightroom, no
// ExifTool), a DNG value ExifTool did not keep reported as transferred, and the continue, ambiguous and
// always-new roads choosing the wrong version.
#include "Mac/Adobe/AdobeExternalEditHandoff.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "Mac/Foundation/L.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/Paths/ScopedEnv.hpp"
#include "tests/Support/Workspace/FakeLightroom.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
namespace Engine = ShootingPhotoVersionEngine;
using namespace AdobeExternalEditHandoff;
using HK = AdobeExternalEditHandoffError::Kind;
using namespace std::chrono_literals;

// A camera's preview larger than the package's preview may be, made once per process.
const std::vector<std::uint8_t>& largePreviewJpeg() {
  static const std::vector<std::uint8_t> bytes = [] {
    test::TempDir dir("kelmora-preview");
    const auto file = dir / "preview.jpg";
    EXPECT_EQ(
        testing::runTool({"convert", "-size", "2400x1600", "gradient:red-blue", file.string()}).exitCode, 0);
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// A shooting container whose path holds spaces, quotes and "$(x)", with a NEF-named RAW, a DNG and a
// JPEG in its Originals.
struct HandoffShooting {
  test::FakeLightroom& lightroom = test::FakeLightroom::shared();
  test::TempDir dir{"kelmora-handoff"};
  fs::path container = dir / "Shoot \"A\" $(x) 1";
  LiveShootingSession session;

  HandoffShooting() {
    lightroom.beginRecording();
    session.sessionID = UUID::random();
    session.name = "Handoff";
    testing::RawFileOptions options;
    options.previewJpeg = largePreviewJpeg();
    add("n1", "Portrait 1.NEF", testing::nef(options));
    add("d1", "Studio.dng", testing::dng(options));
    add("j1", "Snap.jpg", {0xFF, 0xD8, 0xFF, 0xD9});
    (void)Engine::migrateIfNeeded(session);
    session.whiteBalance = ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 5500, -10};
    session.crops = std::map<std::string, PhotoCropGeometry>{
        {"n1", PhotoCropGeometry::edges(0.1, 0.05, 0.9, 0.95, -2.5, 0)},
        {"d1", PhotoCropGeometry::edges(0.1, 0.05, 0.9, 0.95, -2.5, 0)}};
  }
  void add(const std::string& id, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    LiveShootingPhoto photo;
    photo.photoID = id;
    photo.sessionID = session.sessionID;
    photo.filename = name;
    photo.committedName = name;
    photo.storageState = LiveShootingStorageState::stored;
    session.photos.push_back(photo);
    fs::create_directories(container / "Originals");
    std::ofstream(container / "Originals" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const LiveShootingPhoto& photo(const std::string& id) { return *session.photo(id); }
  auto handOff(const std::string& id, bool open = true, bool forceCreate = false,
               std::optional<UUID> continueID = std::nullopt, const Environment& environment = {}) {
    return createLightroomVersion(container, session, photo(id), open, forceCreate, continueID, std::nullopt,
                                  environment);
  }
  // Everything below the photo's versions folder, relative to it.
  std::vector<std::string> packageEntries(const std::string& id) const {
    std::vector<std::string> out;
    std::error_code ec;
    const auto root = container / "Versions" / id;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
      out.push_back(fs::relative(it->path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // The launcher starts the application and returns; its record follows shortly.
  std::vector<std::vector<std::string>> launchesAfterStart(std::size_t expected) const {
    for (int i = 0; i < 500 && lightroom.launches().size() < expected; ++i) std::this_thread::sleep_for(10ms);
    return lightroom.launches();
  }
};

HK kindOf(const AdobeExternalEditHandoffFailure& failure) {
  return failure.handoffError() ? failure.handoffError()->kind : HK::sessionNotFound;
}

TEST(AdobeExternalEditHandoff, ANefBecomesAPackageWithSidecarAndPreviewAndOpensInLightroom) {
  HandoffShooting shoot;
  const auto originalID = Engine::preferredVersionID("n1", shoot.session);
  const auto result = shoot.handOff("n1");
  ASSERT_TRUE(result) << result.error().technicalSummary();
  const auto& v = result->version;
  const std::string package = "Versions/n1/" + v.versionID.string();
  EXPECT_EQ(v.relativeFilePath, package + "/Foto_N1.NEF");  // the original's extension, case kept
  EXPECT_EQ(v.sidecarRelativePath, package + "/Foto_N1.xmp");
  EXPECT_EQ(v.previewRelativePath, package + "/preview.jpg");
  EXPECT_EQ(v.application, ShootingExternalApplication::lightroom);
  EXPECT_EQ(v.fileType, ShootingVersionFileType::rawCopy);
  EXPECT_EQ(v.parentVersionID, originalID);
  EXPECT_EQ(v.editingState, ShootingVersionEditingState::externalOpen);
  EXPECT_TRUE(v.isAvailable);
  EXPECT_EQ(v.displayName, "Lightroom Classic");
  EXPECT_EQ(v.lightroomProduct, ShootingLightroomProduct::classic);
  EXPECT_EQ(result->openedWith, "Adobe Lightroom Classic");

  // Registered, and not preferred; nothing of the build is left beside the package.
  EXPECT_EQ(Engine::version(v.versionID, "n1", shoot.session), v);
  EXPECT_EQ(Engine::preferredVersionID("n1", shoot.session), originalID);
  const std::string folder = v.versionID.string();
  EXPECT_EQ(shoot.packageEntries("n1"),
            (std::vector<std::string>{folder, folder + "/Foto_N1.NEF", folder + "/Foto_N1.xmp",
                                      folder + "/preview.jpg"}));

  std::ifstream in(shoot.container / *v.sidecarRelativePath, std::ios::binary);
  const std::string sidecar((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(sidecar,
            AdobeCameraRawXMP::sidecarXML(AdobeCameraRawXMP::plan(
                *shoot.session.whiteBalance, shoot.session.crops->at("n1"), false, false, std::nullopt)));
  EXPECT_EQ(result->compatibility.items.size(), 4u);
  EXPECT_TRUE(result->compatibility.unsupportedNames().empty());

  const auto preview = ImageReader::probe(shoot.container / *v.previewRelativePath);
  ASSERT_TRUE(preview);
  EXPECT_EQ(std::max(preview->width, preview->height), 1600);

  const auto launches = shoot.launchesAfterStart(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0], (std::vector<std::string>{(shoot.container / v.relativeFilePath).string()}));
}

TEST(AdobeExternalEditHandoff, ADngCarriesItsSettingsInsideAndHasNoSidecar) {
  ASSERT_TRUE(testing::toolsInstalled({"exiftool"}));
  HandoffShooting shoot;
  const auto result = shoot.handOff("d1", false);
  ASSERT_TRUE(result) << result.error().technicalSummary();
  EXPECT_FALSE(result->version.sidecarRelativePath);
  EXPECT_FALSE(result->openedWith);
  EXPECT_EQ(result->version.editingState, ShootingVersionEditingState::idle);
  const auto copy = shoot.container / result->version.relativeFilePath;
  EXPECT_EQ(AdobeCameraRawMetadataWriter::readCrop(copy).value(),
            (AdobeCameraRawMetadataWriter::CropReadBack{true, 0.1, 0.05, 0.9, 0.95, -2.5}));
  const auto tags = testing::runTool({"exiftool", "-s3", "-XMP-crs:WhiteBalance", "-XMP-crs:ColorTemperature",
                                      "-XMP-crs:Tint", copy.string()});
  EXPECT_EQ(tags.output, "Custom\n5500\n-10\n");
  // The original is untouched.
  EXPECT_EQ(testing::runTool(
                {"exiftool", "-s3", "-XMP-crs:all", (shoot.container / "Originals/Studio.dng").string()})
                .output,
            "");
  EXPECT_TRUE(shoot.lightroom.launches().empty());
}

TEST(AdobeExternalEditHandoff, FailuresLeaveNoPackageBehind) {
  HandoffShooting shoot;
  {
    const test::ScopedEnv dirs("XDG_DATA_DIRS", shoot.lightroom.emptyDataFolder().string());
    const test::ScopedEnv home("XDG_DATA_HOME", shoot.lightroom.emptyDataFolder().string());
    const auto missing = shoot.handOff("n1");
    ASSERT_FALSE(missing);
    EXPECT_EQ(kindOf(missing.error()), HK::applicationMissing);
    EXPECT_EQ(missing.error().handoffError()->errorDescription(),
              "Lightroom was not found on this computer.");
    EXPECT_TRUE(shoot.packageEntries("n1").empty());
    // Not even the folders made for the package stay.
    EXPECT_FALSE(fs::exists(shoot.container / "Versions"));
  }
  Environment noTool;
  noTool.exifTool.exifTool = shoot.dir / "no-exiftool";
  const auto noExifTool = shoot.handOff("d1", true, false, std::nullopt, noTool);
  ASSERT_FALSE(noExifTool);
  EXPECT_EQ(kindOf(noExifTool.error()), HK::metadataToolMissing);
  EXPECT_TRUE(shoot.packageEntries("d1").empty());
  EXPECT_FALSE(fs::exists(shoot.container / "Versions"));

  if (AdobeCameraRawMetadataWriter::isExifToolAvailable()) {
    // The DNG copy ExifTool rewrote is synced before the package takes its name: a disk that cannot
    // sync it fails the hand-off (the first sync inside the package is that of the plain copy).
    const test::ScopedFileFault unsynced(
        FileFault{.operation = FileOperation::fsync, .error = EIO, .pathContains = ".dng", .skip = 1});
    const auto failed = shoot.handOff("d1", false);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(shoot.packageEntries("d1").empty());
    EXPECT_FALSE(fs::exists(shoot.container / "Versions"));
  }

  EXPECT_EQ(kindOf(shoot.handOff("j1").error()), HK::notRAW);
  EXPECT_TRUE(shoot.packageEntries("j1").empty());
  fs::remove(shoot.container / "Originals" / "Portrait 1.NEF");
  EXPECT_EQ(kindOf(shoot.handOff("n1").error()), HK::originalMissing);
  EXPECT_TRUE(shoot.lightroom.launches().empty());
}

// A package whose name a crash could take back must not be handed to an application or registered.
TEST(AdobeExternalEditHandoff, APackageFolderThatCannotBeSyncedFailsTheHandOff) {
  HandoffShooting shoot;
  ASSERT_TRUE(shoot.handOff("n1", false));  // the photo's versions folder exists from here on
  int syncs = 0;
  {
    const test::ScopedFileFault counting(FileFault{
        .operation = FileOperation::fsync, .error = 0, .pathContains = "/Versions/n1", .onHit = [&syncs] {
          ++syncs;
        }});
    ASSERT_TRUE(shoot.handOff("n1", false, true));
  }
  ASSERT_GT(syncs, 0);
  const auto packages = shoot.packageEntries("n1");
  const auto versions = Engine::versions("n1", shoot.session).size();
  shoot.lightroom.beginRecording();
  {
    // The package folder's sync is the last one of a hand-off.
    const test::ScopedFileFault unsynced(FileFault{.operation = FileOperation::fsync,
                                                   .error = EIO,
                                                   .pathContains = "/Versions/n1",
                                                   .skip = syncs - 1,
                                                   .times = 1});
    const auto failed = shoot.handOff("n1", true, true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().error, (decltype(failed.error().error){FileSystemError::io}));
  }
  EXPECT_EQ(shoot.packageEntries("n1"), packages);
  EXPECT_EQ(Engine::versions("n1", shoot.session).size(), versions);
  EXPECT_TRUE(shoot.lightroom.launches().empty());
}

TEST(AdobeExternalEditHandoff, DevelopValuesExifToolDidNotKeepAreReportedAsNotTransferred) {
  HandoffShooting shoot;
  ShootingDevelopSettings develop;
  develop.exposure = 0.3;
  shoot.session.developSettings = std::map<std::string, ShootingDevelopSettings>{{"d1", develop}};
  // A tool that keeps the crop, the flags and the white balance, and none of the develop values.
  Environment refusing;
  refusing.exifTool.exifTool = shoot.dir / "exiftool";
  std::ofstream(refusing.exifTool.exifTool)
      << "#!/bin/sh\nfor a in \"$@\"; do if [ \"$a\" = -j ]; then cat <<'EOF'\n"
      << R"([{"HasSettings":true,"AlreadyApplied":false,"HasCrop":true,"CropLeft":0.1,"CropTop":0.05,)"
      << R"("CropRight":0.9,"CropBottom":0.95,"CropAngle":-2.5,"WhiteBalance":"Custom",)"
      << R"("ColorTemperature":5500,"Tint":-10}])"
      << "\nEOF\nfi; done\nexit 0\n";
  ::chmod(refusing.exifTool.exifTool.c_str(), 0755);

  const auto result = shoot.handOff("d1", false, false, std::nullopt, refusing);
  ASSERT_TRUE(result) << result.error().technicalSummary();
  const auto& rows = result->compatibility.items;
  ASSERT_EQ(rows.back().name, "Belichtung / Tonwerte / Farbe / HSL");
  EXPECT_EQ(rows.back().status, AdobeCameraRawXMP::SupportStatus::notTransferred);
  EXPECT_TRUE(
      rows.back().detail.starts_with("Nicht in die Kopie geschrieben: crs:Exposure2012, crs:Contrast2012"))
      << rows.back().detail;
  EXPECT_EQ(rows.front().status, AdobeCameraRawXMP::SupportStatus::implementedUnverified);
  EXPECT_EQ(result->compatibility.unsupportedNames(),
            (std::vector<std::string>{"Belichtung / Tonwerte / Farbe / HSL"}));
}

TEST(AdobeExternalEditHandoff, ContinueAmbiguousAndAlwaysNewRoads) {
  HandoffShooting shoot;
  const auto first = shoot.handOff("n1", false);
  ASSERT_TRUE(first);
  const auto firstID = first->version.versionID;

  // One Lightroom version of the product in use: it is continued, and nothing new is written.
  const auto continued = shoot.handOff("n1", false);
  ASSERT_TRUE(continued) << continued.error().technicalSummary();
  EXPECT_EQ(continued->version.versionID, firstID);
  EXPECT_TRUE(continued->compatibility.items.empty());
  EXPECT_EQ(shoot.packageEntries("n1").size(), 4u);

  // Always new: a second package, whose parent is the preferred version (the Original).
  const auto forced = shoot.handOff("n1", false, true);
  ASSERT_TRUE(forced);
  EXPECT_NE(forced->version.versionID, firstID);
  EXPECT_EQ(forced->version.parentVersionID, Engine::preferredVersionID("n1", shoot.session));
  EXPECT_EQ(shoot.packageEntries("n1").size(), 8u);

  // Two candidates, neither selected nor preferred: the user picks, oldest first.
  const auto ambiguous = shoot.handOff("n1", false);
  ASSERT_FALSE(ambiguous);
  EXPECT_EQ(ambiguous.error().handoffError()->candidates,
            (std::vector<UUID>{firstID, forced->version.versionID}));

  // Continuing by ID: the Original or an unknown ID is not a Lightroom version.
  const auto original = Engine::versions("n1", shoot.session).front();
  ASSERT_TRUE(original.isOriginal);
  EXPECT_EQ(kindOf(shoot.handOff("n1", false, false, original.versionID).error()), HK::versionNotFound);
  EXPECT_EQ(kindOf(shoot.handOff("n1", false, false, UUID::random()).error()), HK::versionNotFound);

  // A continued version must still have its sidecar and its copy.
  fs::remove(shoot.container / *first->version.sidecarRelativePath);
  EXPECT_EQ(kindOf(shoot.handOff("n1", true, false, firstID).error()), HK::sidecarIncomplete);
  fs::remove(shoot.container / first->version.relativeFilePath);
  EXPECT_EQ(kindOf(shoot.handOff("n1", true, false, firstID).error()), HK::packageFailed);

  const auto reopened = shoot.handOff("n1", true, false, forced->version.versionID);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->version.editingState, ShootingVersionEditingState::externalOpen);
  EXPECT_EQ(shoot.launchesAfterStart(1).size(), 1u);
}

TEST(AdobeExternalEditHandoffError, MessagesAndLogTexts) {
  using E = AdobeExternalEditHandoffError;
  for (auto kind : {HK::sessionNotFound, HK::photoNotFound, HK::versionNotFound})
    EXPECT_EQ(E::of(kind).errorDescription(), L::text("shooting.versions.external.failed"));
  EXPECT_EQ(E::of(HK::photoNotFound).technicalSummary(), "photoNotFound");
  EXPECT_EQ(E::of(HK::packageFailed).technicalSummary(), "packageFailed");
  const auto embed = E::embedFailed("embed", "ExifTool failed (exit 1).");
  EXPECT_EQ(embed.technicalSummary(), "metadataEmbedFailed stage=embed detail=ExifTool failed (exit 1).");
  EXPECT_EQ(embed.errorDescription(),
            "The edit settings could not be written into the copy: ExifTool failed (exit 1).");
  const UUID a = UUID::random(), b = UUID::random();
  EXPECT_NE(E::ambiguous({a, b}), E::ambiguous({b, a}));
  EXPECT_EQ(E::ambiguous({a}).technicalSummary(),
            "lightroomVersionAmbiguous(candidates: [" + a.string() + "])");
}

}  // namespace
}  // namespace kelmora
