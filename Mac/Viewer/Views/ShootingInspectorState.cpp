/*
 * Answers what the inspector pages ask about the selection, reading the workspace model anew on
 * each call and caching nothing here. The lookups build on one another: model() gives null without
 * a workspace, selectedPhotoID() and item() turn that into an empty answer, and selected() joins
 * the two. actionIDs() and actionItems() do the same for the photos an action applies to. The free
 * functions pick the viewer's bitmap and convert strings for Qt.
 */
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Mac/Foundation/L.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"

namespace kelmora {

std::optional<ShootingDisplayImage> viewerDisplayImage(const ShootingLiveViewContext& context) {
  if (!context.workspace() || !context.workspace()->viewer()) return std::nullopt;
  const auto selected = context.workspace()->model()->selection().selectedPhotoID.value();
  if (!selected) return std::nullopt;
  const auto& viewer = *context.workspace()->viewer();
  // The inspection bitmap is known by its file, not by a photo ID, so it counts only if the
  // selected ID's filmstrip item has that same path. When the URL still names the photo before, no
  // item matches and the large preview is tried.
  if (viewer.inspectionPreview.value() && viewer.inspectedURL.value()) {
    for (const auto& item : context.workspace()->model()->selection().filmstripItems.value()) {
      if (item.id == *selected && std::filesystem::path(item.path) == *viewer.inspectedURL.value()) {
        return viewer.inspectionPreview.value();
      }
    }
  }
  if (viewer.largePreviewToken() == *selected) return viewer.largePreview.value();
  return std::nullopt;
}

QString qtext(const std::string& text) {
  return QString::fromStdString(text);
}
QString ltext(const char* key) {
  return QString::fromStdString(L::text(key));
}
// "R&D" becomes "R&&D", which a Qt menu shows with one ampersand.
QString menuText(const std::string& userText) {
  return QString::fromStdString(userText).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

ImageCaptureBackgroundShootingService* ShootingInspectorState::model() const {
  return context.workspace() ? context.workspace()->model().get() : nullptr;
}

std::optional<std::string> ShootingInspectorState::selectedPhotoID() const {
  auto* m = model();
  return m ? m->selection().selectedPhotoID.value() : std::nullopt;
}

// The pointer leads into the model's list, so use it before that list can change.
const ShootingFilmstripItem* ShootingInspectorState::item(const std::string& photoID) const {
  auto* m = model();
  if (!m) return nullptr;
  for (const auto& entry : m->selection().filmstripItems.value()) {
    if (entry.id == photoID) return &entry;
  }
  return nullptr;
}

const ShootingFilmstripItem* ShootingInspectorState::selected() const {
  const auto id = selectedPhotoID();
  return id ? item(*id) : nullptr;
}

std::set<std::string> ShootingInspectorState::actionIDs() const {
  auto* m = model();
  if (!m) return {};
  // With A and B multi-selected and C as the selected photo, the answer is A and B; C is not
  // added.
  if (!m->selection().selectedPhotoIDs.value().empty()) return m->selection().selectedPhotoIDs.value();
  if (const auto id = m->selection().selectedPhotoID.value()) return {*id};
  return {};
}

std::vector<ShootingFilmstripItem> ShootingInspectorState::actionItems() const {
  auto* m = model();
  const auto ids = actionIDs();
  std::vector<ShootingFilmstripItem> out;
  if (!m || ids.empty()) return out;
  // The visible order as pointers: copying every visible item to keep the few selected ones cost
  // milliseconds in a strip of 10,000 photos.
  for (const auto* entry : m->filters().visibleFilmstripOrder().items) {
    if (ids.contains(entry->id)) out.push_back(*entry);
  }
  // One visible match is enough to stop here: with A visible and B filtered out, just A is
  // returned.
  if (!out.empty()) return out;
  for (const auto& entry : m->selection().filmstripItems.value()) {
    if (ids.contains(entry.id)) out.push_back(entry);
  }
  return out;
}

bool ShootingInspectorState::photoFileExists(const std::string& photoID, const std::string& path) const {
  if (context.workspace() && context.workspace()->removal()) {
    return context.workspace()->removal()->photoFileExists(photoID, path);
  }
  // The error_code overload turns a failed lookup into false instead of an exception.
  std::error_code error;
  return std::filesystem::exists(path, error);
}

bool ShootingInspectorState::editable() const {
  const auto id = selectedPhotoID();
  if (!id || !context.workspace() || !context.workspace()->viewer()) return true;
  return context.workspace()->viewer()->isDisplayingOriginalVersion(*id);
}

std::optional<std::string> ShootingInspectorState::fileSize(const ShootingFilmstripItem& entry) const {
  std::int64_t bytes = entry.byteCount;
  // A count of zero or less leads to the file itself; a missing, unreadable or empty file gives no
  // text.
  if (bytes <= 0) {
    if (!photoFileExists(entry.id, entry.path)) return std::nullopt;
    std::error_code error;
    const auto size = std::filesystem::file_size(entry.path, error);
    if (error || size == 0) return std::nullopt;
    bytes = static_cast<std::int64_t>(size);
  }
  return L::byteCount(bytes);
}

}  // namespace kelmora
