#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "Mac/Viewer/ShootingWorkspaceViewerTypes.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingRawRenderRequest.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class ShootingViewerEditsHost;
class ShootingViewerModelHost;
class ShootingViewerRemovalHost;
struct ShootingFilmstripItem;

// What the viewer reads of a photo from the workspace, before any bitmap: its filmstrip item, the
// shooting its loads read, the stored version on screen, its edit token, develop settings and RAW white
// balance, and the RAW render request it develops with. Remembers the RAW files the decoder refused:
// they get no request and show their embedded preview. Main thread; holds its providers, which outlive
// it.
class ShootingViewerPhotoFacts {
 public:
  ShootingViewerPhotoFacts(ShootingViewerModelHost& model, ShootingViewerEditsHost& edits,
                           ShootingViewerRemovalHost& removal);

  const ShootingFilmstripItem* item(const std::string& id) const;
  // The reviewed shooting, else the running one.
  std::optional<UUID> sessionForLoads() const;
  bool hasDevelopDraft(const std::string& id) const;

  bool isDisplayingOriginalVersion(const std::string& photoID) const;
  std::optional<std::string> resolvedVersionDisplayPath(const std::string& photoID,
                                                        const std::string& fallbackPath) const;
  std::string currentViewerEditToken(const std::string& photoID) const;
  std::string viewerEditTokenIgnoringDevelopDraft(const std::string& photoID) const;
  // The draft when it belongs to the photo, else the stored settings, else the identity.
  ShootingDevelopSettings developSettings(const std::string& photoID) const;
  // The RAW white balance the photo develops with: for the viewer's own develop (`viewerDevelop`) the
  // shooting-wide preview where it applies; else, and for every other develop, the photo's own or the
  // shooting's stored balance.
  ShootingWhiteBalance rawWhiteBalance(const std::string& photoID, bool viewerDevelop = true) const;

  // None for a file that is not RAW or that the decoder refused.
  std::optional<ShootingRawRenderRequest> rawViewerRequest(const std::filesystem::path& url,
                                                           const std::string& photoID,
                                                           ShootingViewerIntent intent) const;
  bool isUndevelopable(const std::filesystem::path& url) const {
    return rawUndevelopable_.contains(url.string());
  }
  void markUndevelopable(const std::filesystem::path& url) { rawUndevelopable_.insert(url.string()); }

 private:
  ShootingViewerModelHost& model_;
  ShootingViewerEditsHost& edits_;
  ShootingViewerRemovalHost& removal_;
  // Paths of RAW files the decoder refused; they show their embedded preview.
  std::set<std::string> rawUndevelopable_;
};

}  // namespace kelmora
