/*
 * Prepares and opens the sheet that exports original files for the chosen photos. Sources come
 * from the model's order() and are copied into the export's own item type; the export model gets
 * them with a folder-choosing callback, and the sheet gets that model with a callback that reveals
 * a path. The function returns once the sheet is open, so later steps run through those callbacks.
 */
#include "Mac/Workspace/Views/ShootingOriginalExportPresentation.hpp"

#include <QFileDialog>
#include <QPointer>

#include "Mac/Conversion/ImageConvertFinderReveal.hpp"
#include "Mac/Foundation/FileDialogFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Versions/ShootingOriginalExportModel.hpp"
#include "Mac/Versions/Views/ShootingOriginalExportSheet.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

namespace kelmora {

void presentShootingOriginalExport(QWidget* parent, const ImageCaptureBackgroundShootingService& model,
                                   const std::set<std::string>& photoIDs) {
  auto sources = model.order().originalExportSources(photoIDs);
  // No sources for these photos means no sheet and no message.
  if (!sources) return;
  std::vector<ShootingOriginalExport::SourceItem> items;
  for (const auto& source : sources->items) {
    ShootingOriginalExport::SourceItem item;
    item.photoID = source.photoID;
    item.attributeMap = source.attributeMap;
    for (const auto& resource : source.resources)
      item.resources.push_back({resource.committedName, resource.sourceURL});
    items.push_back(std::move(item));
  }
  // The folder callback is made before the sheet exists, so it reads the sheet through this shared
  // holder, which is filled in below before the sheet opens. The QPointer turns null when the
  // sheet is deleted.
  auto sheet = std::make_shared<QPointer<ShootingOriginalExportSheet>>();
  ShootingOriginalExportModel::Environment environment;
  environment.chooseFolder = [sheet](const std::optional<std::filesystem::path>& startIn) {
    QFileDialog panel(sheet->data(),
                      QString::fromStdString(L::text("shooting.export.originals.destination.message")));
    panel.setWindowModality(Qt::WindowModal);  // over the sheet, as the sheet is over its window
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setLabelText(QFileDialog::Accept,
                       QString::fromStdString(L::text("shooting.export.originals.destination.choose")));
    // A start folder passed to the callback wins over the one FileDialogFolders gives.
    const std::filesystem::path start =
        startIn ? *startIn : FileDialogFolders::startFolder("exportOriginals");
    panel.setDirectory(QString::fromStdString(start.string()));
    // A cancelled panel returns none and skips the remember() call below.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
      return std::optional<std::filesystem::path>();
    }
    std::filesystem::path chosen(panel.selectedFiles().front().toStdString());
    FileDialogFolders::remember("exportOriginals", chosen);
    return std::optional<std::filesystem::path>(std::move(chosen));
  };
  auto exportModel = ShootingOriginalExportModel::make(sources->sessionID, sources->catalog, std::move(items),
                                                       std::move(environment));
  auto* dialog = new ShootingOriginalExportSheet(
      exportModel,
      [](const std::filesystem::path& path) {
        // The parent folder goes along when the path has one: /out/a gives /out, a bare name gives
        // none.
        ImageConvertFinderReveal().reveal(
            {path}, path.has_parent_path() ? std::optional(path.parent_path()) : std::nullopt);
      },
      parent);
  *sheet = dialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace kelmora
