// The container layout of version files, the relative-path check, file types, the Original and derived
// versions.
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"

#include <algorithm>
#include <array>

#include "Shared/Attributes/ShootingAttributeFilename.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Session/LiveShootingPhoto.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::ShootingPhotoVersionEngine {

namespace fs = std::filesystem;

namespace {

// The extension of the last component of a "/"-separated relative path.
std::string extensionOfRelativePath(std::string_view path) {
  // Cutting at the last slash first keeps a dot in a folder name from being read as the start of
  // an extension.
  const auto slash = path.rfind('/');
  return ShootingMediaRules::pathExtension(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::string versionsRootRelativePath() {
  return std::string(versionsDirectoryName);
}

std::string sanitizePathComponent(std::string_view text) {
  // The length is given because the literal holds a NUL, where a plain string_view would end: 10
  // visible characters plus the NUL make 11.
  static constexpr std::string_view kReplaced = std::string_view("/:\\?%*|\"<>\0", 11);
  std::string replaced(text);
  // Working byte by byte cannot damage UTF-8 text, since every replaced character is ASCII and
  // multi-byte sequences contain no ASCII bytes. "a/b" becomes "a_b", still one folder name.
  for (char& c : replaced) {
    if (kReplaced.find(c) != std::string_view::npos) c = '_';
  }
  std::string trimmed = trimmingWhitespaceAndNewlines(replaced);
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return "item";
  std::string_view cut = prefixGraphemeClusters(trimmed, maxComponentCharacters);
  // The character limit alone does not bound the bytes: 120 characters of 3 bytes each are 360
  // bytes, so the 200 byte limit has to be applied as well.
  cut = prefixUtf8Bytes(cut, maxComponentBytes);
  return std::string(cut);
}

bool isSafeRelativePath(std::string_view text) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(text);
  if (trimmed.empty()) return false;
  if (trimmed.front() == '/' || trimmed.front() == '~') return false;
  if (trimmed.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = trimmed.find('/', start);
    const std::string_view piece = std::string_view(trimmed).substr(
        start, slash == std::string::npos ? std::string::npos : slash - start);
    // Whole pieces are compared, so "..a" passes while "a/../b" does not. A doubled or trailing
    // slash leaves an empty piece and is refused too.
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string photoVersionsRelativePath(std::string_view photoID) {
  return std::string(versionsDirectoryName) + "/" + sanitizePathComponent(photoID);
}

std::string versionPackageRelativePath(std::string_view photoID, const UUID& versionID) {
  return photoVersionsRelativePath(photoID) + "/" + versionID.string();
}

// Repeats the layout under "Versions" with the same sanitised photo folder, so
// "Versions/P1/<UUID>" maps to "Trash/Versions/P1/<UUID>". Change both layouts together.
std::string trashPackageRelativePath(std::string_view photoID, const UUID& versionID) {
  return std::string(trashDirectoryName) + "/" + std::string(versionsDirectoryName) + "/" +
         sanitizePathComponent(photoID) + "/" + versionID.string();
}

std::string relativePath(std::string_view inPackage, std::string_view fileName) {
  return std::string(inPackage) + "/" + std::string(fileName);
}

// Purely textual: "Versions/P1/<UUID>/a.dng" gives "Versions/P1/<UUID>". The result is not checked
// here; movePackageToTrash does that before using it.
std::optional<std::string> packageRelativeDirectory(const ShootingPhotoVersion& version) {
  if (version.isOriginal) return std::nullopt;
  const auto slash = version.relativeFilePath.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return version.relativeFilePath.substr(0, slash);
}

std::optional<fs::path> absoluteURL(const fs::path& container, std::string_view relative) {
  // Joining an absolute path with the / operator would discard the container altogether, so such
  // paths must be refused beforehand.
  if (!isSafeRelativePath(relative)) return std::nullopt;
  return container / fs::path(std::string(relative));
}

bool fileExists(const fs::path& container, const std::optional<std::string>& relative) {
  if (!relative) return false;
  auto url = absoluteURL(container, *relative);
  if (!url) return false;
  std::error_code ec;
  // Looks at the entry itself, so a link whose target is gone still counts as existing. Unlike
  // existsInside, links on the way are not refused.
  return fs::exists(fs::symlink_status(*url, ec));
}

// The comparison is exact, so "DNG" is not found; fileType lowercases before it calls this.
bool isRawExtension(std::string_view lowercasedExtension) {
  static constexpr std::array<std::string_view, 10> kRaw = {"dng", "cr2", "cr3", "nef", "arw",
                                                            "raf", "orf", "rw2", "pef", "srw"};
  return std::find(kRaw.begin(), kRaw.end(), lowercasedExtension) != kRaw.end();
}

ShootingVersionFileType fileType(std::string_view pathExtension, bool isOriginal) {
  // Decided before the extension is looked at: an Original "IMG.dng" is `original`, not `rawCopy`.
  if (isOriginal) return ShootingVersionFileType::original;
  const std::string ext = lowercased(pathExtension);
  if (ext == "xmp") return ShootingVersionFileType::xmpSidecar;
  if (ext == "psd") return ShootingVersionFileType::psd;
  if (ext == "tif" || ext == "tiff") return ShootingVersionFileType::tiff;
  if (ext == "jpg" || ext == "jpeg") return ShootingVersionFileType::jpeg;
  if (ext == "heic" || ext == "heif") return ShootingVersionFileType::heic;
  if (isRawExtension(ext)) return ShootingVersionFileType::rawCopy;
  return ShootingVersionFileType::other;
}

// The stored file type picks the label and the extension only refines it. A `rawCopy` named
// "a.dng" with a sidecar path gives "DNG + XMP", without one "DNG". JPEG and HEIC ignore the
// extension, so "jpg" and "jpeg" read the same, while TIFF shows "TIF" or "TIFF" as the file is
// named.
std::string formatSummary(const ShootingPhotoVersion& version) {
  const std::string e = uppercased(extensionOfRelativePath(version.relativeFilePath));
  switch (version.fileType) {
    case ShootingVersionFileType::original:
      return e.empty() ? "Original" : e;
    case ShootingVersionFileType::rawCopy:
      if (version.sidecarRelativePath) return e.empty() ? "RAW + XMP" : e + " + XMP";
      return e.empty() ? "RAW" : e;
    case ShootingVersionFileType::xmpSidecar:
      return "XMP";
    case ShootingVersionFileType::psd:
      return "PSD";
    case ShootingVersionFileType::tiff:
      return e.empty() ? "TIFF" : e;
    case ShootingVersionFileType::jpeg:
      return "JPEG";
    case ShootingVersionFileType::heic:
      return "HEIC";
    case ShootingVersionFileType::other:
      return e.empty() ? "\u2014" : e;
  }
  // Reached only for a value that no case above names, since each case returns.
  return e;
}

// The returned views point at string literals, so they stay valid for the whole run of the
// program.
std::string_view applicationLabelKey(ShootingExternalApplication application) {
  switch (application) {
    case ShootingExternalApplication::kelmora:
      return "shooting.versions.app.kelmora";
    case ShootingExternalApplication::lightroom:
      return "shooting.versions.app.lightroom";
    case ShootingExternalApplication::photoshop:
      return "shooting.versions.app.photoshop";
    case ShootingExternalApplication::other:
      return "shooting.versions.app.other";
  }
  return "shooting.versions.app.other";
}

// Each call draws a new ID, so two calls for one photo give two different Originals; the caller
// has to keep the first. The dates fall back to receivedAt when the photo has no addedAt or
// contentModifiedAt.
ShootingPhotoVersion makeOriginalVersion(const LiveShootingPhoto& photo) {
  ShootingPhotoVersion v;
  v.versionID = UUID::random();
  v.photoID = photo.photoID;
  v.application = ShootingExternalApplication::kelmora;
  v.fileType = ShootingVersionFileType::original;
  v.relativeFilePath = "Originals/" + photo.committedName;
  v.createdAt = photo.addedAt.value_or(photo.receivedAt);
  v.modifiedAt = photo.contentModifiedAt.value_or(photo.receivedAt);
  v.displayName = "Original";
  v.editingState = ShootingVersionEditingState::idle;
  // Taken from the photo's recorded state; the disk is not consulted.
  v.isAvailable = photo.storageState != LiveShootingStorageState::failed;
  v.isOriginal = true;
  return v;
}

ShootingPhotoVersion makeDerivedVersion(const LiveShootingPhoto& photo, const UUID& parent,
                                        ShootingExternalApplication application, ShootingVersionFileType type,
                                        std::string_view filenameStem, std::string_view pathExtension,
                                        std::string_view displayName, Date now,
                                        std::optional<ShootingLightroomProduct> lightroomProduct) {
  ShootingPhotoVersion v;
  // The ID comes first because the package folder is named after it, and the file, sidecar and
  // preview paths are all built on that folder.
  v.versionID = UUID::random();
  const std::string package = versionPackageRelativePath(photo.photoID, v.versionID);
  std::string stem = ShootingAttributeFilename::sanitizeStemComponent(filenameStem);
  // With an empty stem and the extension "dng" the name would be ".dng", and with no extension the
  // path would end in a slash.
  if (stem.empty()) stem = "Foto";
  const std::string fileName = pathExtension.empty() ? stem : stem + "." + std::string(pathExtension);
  v.photoID = photo.photoID;
  v.parentVersionID = parent;
  v.application = application;
  v.fileType = type;
  v.relativeFilePath = relativePath(package, fileName);
  const bool wantsSidecar =
      type == ShootingVersionFileType::rawCopy || application == ShootingExternalApplication::lightroom;
  // A RAW copy "IMG.cr3" gets "IMG.xmp" beside it, and so does a Lightroom "IMG.tif"; "IMG.dng"
  // gets none, whatever the case of its extension. A Photoshop "IMG.psd" of type `psd` gets none
  // either.
  if (wantsSidecar && lowercased(pathExtension) != "dng")
    v.sidecarRelativePath = relativePath(package, stem + ".xmp");
  v.previewRelativePath = relativePath(package, previewFileName);
  v.createdAt = now;
  v.modifiedAt = now;
  v.displayName = std::string(displayName);
  // While a version is `preparing`, deleteVersion refuses it unless the caller allows deletion
  // during editing.
  v.editingState = ShootingVersionEditingState::preparing;
  v.isAvailable = false;
  v.isOriginal = false;
  // Stores the stem after sanitising and the "Foto" fallback, so it matches the name used in the
  // file and sidecar paths.
  v.frozenFilenameStem = stem;
  v.lightroomProduct = lightroomProduct;
  return ShootingPhotoVersion::make(std::move(v));
}

}  // namespace kelmora::ShootingPhotoVersionEngine
