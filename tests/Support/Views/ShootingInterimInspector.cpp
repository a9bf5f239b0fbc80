/*
 * Shows the file name of the model's selected photo above whatever review controls the parts
 * supply. The controls are built once in the constructor, while the name is looked up again on
 * each change of selection or filmstrip items.
 */
#include "tests/Support/Views/ShootingInterimInspector.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"

namespace kelmora {

ShootingInterimInspector::ShootingInterimInspector(ShootingLiveViewContext& context, QWidget* parent)
    : ShootingInspectorPart(parent), context_(context) {
  setObjectName("interimInspector");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(10);
  name_ = new QLabel(this);
  name_->setObjectName("inspectorFileName");
  // File names come from phones and cameras.
  name_->setTextFormat(Qt::PlainText);
  name_->setWordWrap(true);
  layout->addWidget(name_);
  if (const ShootingLiveViewParts* parts = context_.parts()) {
    // The parts may build no controls; the pointer then stays null and reviewControls() reports
    // that.
    reviewControls_ = parts->reviewControls(context_, this);
    if (reviewControls_ != nullptr) layout->addWidget(reviewControls_);
  }
  layout->addStretch();
  auto& model = *context_.workspace()->model();
  subscriptions_.push_back(
      model.selection().selectedPhotoID.subscribe([this](const auto&) { refresh(); }, {.skipFirst = true}));
  // The items are watched too, since the selected photo's entry can arrive, change or go while its
  // ID stays the same.
  subscriptions_.push_back(
      model.selection().filmstripItems.subscribe([this](const auto&) { refresh(); }, {.skipFirst = true}));
  refresh();
}

// The label is emptied when nothing is selected or the selected ID is not among the items.
void ShootingInterimInspector::refresh() {
  auto& model = *context_.workspace()->model();
  QString name;
  if (const auto& id = model.selection().selectedPhotoID.value()) {
    for (const auto& item : model.selection().filmstripItems.value()) {
      if (item.id != *id) continue;
      const auto slash = item.path.find_last_of('/');
      name = QString::fromStdString(slash == std::string::npos ? item.path : item.path.substr(slash + 1));
      break;
    }
  }
  name_->setText(name);
}

}  // namespace kelmora
