#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Folders/DeviceFolderSettings.hpp"
#include "Mac/Folders/PairedDeviceFolderRow.hpp"
#include "Mac/Folders/SecurityScopedFolderAccess.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"

namespace kelmora {

class Defaults;

// The folder decision of one moment: where to write now, and why when it is a fallback.
struct ResolvedSaveFolder {
  std::filesystem::path url;
  bool usedFallback = false;
  std::optional<std::string> message;  // present exactly when usedFallback
  friend bool operator==(const ResolvedSaveFolder&, const ResolvedSaveFolder&) = default;
};

// A device's receive folders and the one to write into now.
struct DeviceDirectories {
  std::filesystem::path preferred;
  std::filesystem::path fallback;
  ResolvedSaveFolder resolved;
  bool createdPerDeviceFallback = false;  // the per-device fallback folder was created by this decision
  friend bool operator==(const DeviceDirectories&, const DeviceDirectories&) = default;
};

// The receiver's save folders: the default save folder, the fixed fallback root (~/Pictures/Kelmora) and
// every paired device's preferred and fallback folder, with the one decision that picks the folder to
// write into now. Device names and identifiers come from peers: the per-device fallback folder is always
// one safe component directly inside the fallback root.
//
// Thread-safe: one lock serialises every decision and change (main queue and connection queues both
// ask). Messages are catalog keys looked up through `localize`.
class ReceiverSaveFolders {
 public:
  struct Options {
    std::filesystem::path defaultFallbackRoot;  // the product folder in Pictures
    std::function<std::string(std::string_view key)> localize;
  };

  static constexpr std::string_view deviceFoldersKey = "deviceFolders";
  static constexpr std::string_view saveDirectoryKey = "saveDirectory";
  static constexpr std::string_view saveDirectoryBookmarkKey = "saveDirectoryBookmark";

  // Runs the folder part of start-up: loads "deviceFolders" (a record that does not decode is skipped;
  // an unreadable value is kept aside under "deviceFolders.unreadable" before it is replaced), creates
  // the fallback root, reads "saveDirectory" (absent or inside an old container: the fallback root, written
  // back; "/Pictures/Ambervane" read as "/Pictures/Kelmora") and its bookmark.
  ReceiverSaveFolders(std::shared_ptr<Defaults> defaults, Options options);

  const std::filesystem::path& defaultFallbackRoot() const { return options_.defaultFallbackRoot; }
  // The configured default save folder's path.
  std::filesystem::path saveDirectory() const;
  // The default folder decision (creates the chosen folder).
  ResolvedSaveFolder resolveDefault();
  // Runs `body` with the default save folder's access under the lock (it is the primary access of the
  // transfer locations and of folder browsing).
  void withDefaultAccess(const std::function<void(SecurityScopedFolderAccess&)>& body);

  // One fallback decision: the preferred access's folder when writable, else the fallback's, else
  // `lastResort`; the chosen folder is created (failure ignored).
  static ResolvedSaveFolder resolveEffectiveSaveDirectory(
      SecurityScopedFolderAccess& preferred, const std::function<SecurityScopedFolderAccess&()>& fallback,
      const std::filesystem::path& lastResort, const std::function<std::string(std::string_view)>& localize);

  // The folder of a device, or of the default case when the device has no settings. Always a folder.
  DeviceDirectories directoriesForDevice(const std::optional<std::string>& deviceID);

  // The device's settings, created with defaults (and saved) when it has none. Creates no folder.
  DeviceFolderSettings ensureDeviceFolders(const std::string& deviceID, const std::string& displayName);
  std::optional<DeviceFolderSettings> settings(const std::string& deviceID) const;
  std::map<std::string, DeviceFolderSettings> deviceFolders() const;

  // The folder named after the device inside the fallback root: the display name made safe (or "iPhone"),
  // "-" and the first 8 characters of the identifier, as one safe path component.
  std::filesystem::path perDeviceFallbackFolder(const std::string& displayName,
                                                const std::string& deviceID) const;
  static std::string perDeviceFallbackName(const std::string& displayName, const std::string& deviceID);

  // Forgets a device's settings and accesses and saves.
  void removeDevice(const std::string& deviceID);
  void removeAllDevices();

  // One row per paired device (identifier -> stored display name), sorted by name (case-insensitive,
  // stable). Runs each device's folder decision.
  std::vector<PairedDeviceFolderRow> pairedDeviceFolderRows(
      const std::map<std::string, std::string>& pairedNames);

  // What the phone is told about its folders.
  SaveDirectoryInfoPayload saveDirectoryInfo(const std::optional<std::string>& deviceID);

  // Checks every folder again (after a volume came or went, or the machine woke), re-recording the
  // bookmarks of folders found at another place. The next decision uses what it found.
  void refreshAll();

  // Writes "deviceFolders" (the whole map).
  void saveDeviceFolders();

  // Makes a folder the user just chose the default save folder: writes "saveDirectory" and its bookmark,
  // also when the folder cannot be written now (not there, not a folder, read-only): the default access
  // then says why, and receiving uses the fallback until the folder can be written or is chosen again.
  void adoptSaveDirectory(const std::filesystem::path& folder);
  // Makes a folder the user just chose a device's preferred or fallback folder (the device's own access,
  // never the default's), storing its path and bookmark also when it cannot be written now: the device
  // then receives into its fallback and its phone is told why. Returns the stored settings.
  DeviceFolderSettings adoptDeviceFolder(const std::string& deviceID, const std::string& displayName,
                                         bool preferred, const std::filesystem::path& folder);
  // The folder to show for a device's preferred or fallback side: made first when it can be written,
  // else the decision's configured path as it is.
  std::filesystem::path deviceFolderToShow(const std::string& deviceID, bool preferred);
  // Stores the default folder's bookmark under "saveDirectoryBookmark", or removes the key without one.
  void persistDefaultBookmark(const std::optional<std::vector<std::uint8_t>>& bookmark);
  // Brings device folders stored by earlier builds up to date, once per start: a fallback inside an old
  // application container becomes the device's own folder in the product folder (named from
  // `pairedNames`), and the old product folder's name in a fallback or preferred path becomes today's,
  // bookmarks kept. Saves when anything changed. Returns how many devices changed.
  int migrateLegacyContainerFallbacksIfNeeded(const std::map<std::string, std::string>& pairedNames = {});

  // True for a path inside an old application container's Pictures product folder.
  static bool isLegacyContainerPicturesPath(std::string_view path);

 private:
  ResolvedSaveFolder resolveDefaultUnlocked();
  SecurityScopedFolderAccess& preferredAccessUnlocked(const std::string& deviceID,
                                                      const DeviceFolderSettings& s);
  SecurityScopedFolderAccess& fallbackAccessUnlocked(const std::string& deviceID,
                                                     const DeviceFolderSettings& s);
  void saveDeviceFoldersUnlocked();
  void installDefaultUnlocked(std::unique_ptr<SecurityScopedFolderAccess> access);
  void persistDefaultUnlocked();
  std::string message(std::string_view key) const;

  std::shared_ptr<Defaults> defaults_;
  Options options_;
  mutable std::mutex lock_;
  std::unique_ptr<SecurityScopedFolderAccess> scopedDefault_;
  std::unique_ptr<SecurityScopedFolderAccess> scopedPicturesFallback_;
  std::map<std::string, std::unique_ptr<SecurityScopedFolderAccess>> scopedPreferred_;
  std::map<std::string, std::unique_ptr<SecurityScopedFolderAccess>> scopedFallback_;
  std::map<std::string, DeviceFolderSettings> deviceFolders_;
  std::map<std::string, std::string> pairedNames_;  // display names seen through ensureDeviceFolders
  std::optional<std::vector<std::uint8_t>> unreadableDeviceFolders_;  // kept aside before the next save
};

}  // namespace kelmora
