#pragma once

#include <map>
#include <optional>
#include <string>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Viewer/ShootingFileStamp.hpp"

namespace kelmora {

// One detected change of a file that another application edits.
struct ShootingExternalChange {
  std::string photoID;
  std::string path;
  bool mtimeChanged = false;
  bool sizeChanged = false;
  bool inodeChanged = false;  // the file was replaced, not rewritten
  bool operator==(const ShootingExternalChange&) const = default;
};

// What the workspace reloads for a change.
struct ShootingExternalRefreshPlan {
  std::string photoID;
  bool reloadThumbnail = true;
  bool reloadViewer = false;
  bool reloadDepth = false;
  bool operator==(const ShootingExternalRefreshPlan&) const = default;
};

// How a folder is watched: the kernel's events, or polling where those cannot be had or trusted.
struct ShootingExternalWatchMode {
  enum class Kind { timedFallback, kernelEvents };
  Kind kind = Kind::kernelEvents;
  double interval = 0;  // seconds; timedFallback only

  bool operator==(const ShootingExternalWatchMode& other) const {
    return kind == other.kind && (kind == Kind::kernelEvents || interval == other.interval);
  }
};

struct ShootingExternalWatchFile {
  std::string photoID;
  ShootingFileStamp stamp;            // as last taken as seen (watch start or last delivery)
  std::optional<Date> lastDelivered;  // none until the first delivery
  bool operator==(const ShootingExternalWatchFile&) const = default;
};

// The watched files by absolute path; a path at most once, several paths per photo.
struct ShootingExternalWatchTable {
  std::map<std::string, ShootingExternalWatchFile> files;

  // Enters the file afresh, replacing any entry of the path (and its delivery history).
  void watch(const std::string& photoID, const std::string& path, const ShootingFileStamp& stamp);
  // Takes the delivered state as seen; a path no longer watched is left alone.
  void noteDelivered(const std::string& path, Date at, const ShootingFileStamp& stamp);

  bool operator==(const ShootingExternalWatchTable&) const = default;
};

// The rules of watching files under external edit. Pure.
namespace ShootingExternalEdit {

inline constexpr double coalesceInterval = 0.3;  // seconds after the last event; least spacing of deliveries
inline constexpr double fallbackInterval = 2.0;  // polling period

// Kernel events only when the folder's watch started and its volume is local.
ShootingExternalWatchMode watchMode(bool kernelWatchStarted, bool volumeIsLocal);
// True without an earlier delivery, or at least `coalesceInterval` after it (never before it).
bool shouldDeliver(std::optional<Date> lastDelivered, Date now);
// None when the file cannot be stamped now or its stamp is unchanged.
std::optional<ShootingExternalChange> detectedChange(const std::string& photoID, const std::string& path,
                                                     const ShootingFileStamp& previous,
                                                     const std::optional<ShootingFileStamp>& current);
// Thumbnail always; viewer when the changed photo is the selected one; depth when it also has depth.
ShootingExternalRefreshPlan refreshPlan(const ShootingExternalChange& change,
                                        const std::optional<std::string>& selectedPhotoID,
                                        bool selectedHasDepth);

}  // namespace ShootingExternalEdit
}  // namespace kelmora
