/*
 * Builds the inspector column and keeps its tabs, title, pages and footer in step with the
 * workspace. The crop session holds the current pane: a tab click goes to the session, and
 * refresh() reads the pane back to decide what is visible and which page is brought up to date.
 * The session reaches the selected photo, the stored crops and the user defaults through callbacks
 * set up here. Changes published by the model, the edits and the viewer go through
 * scheduleRefresh(), which merges them into one queued refresh.
 */
#include "Mac/Viewer/Views/ShootingInspector.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/PanelWheelScroll.hpp"
#include "Mac/Viewer/ShootingViewerLoad.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingAttributeRows.hpp"
#include "Mac/Viewer/Views/ShootingCropControls.hpp"
#include "Mac/Viewer/Views/ShootingFileInfo.hpp"
#include "Mac/Viewer/Views/ShootingInspectorAdjustments.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/WorkspaceContract/Views/ShootingCropSessionLink.hpp"
#include "Platform/Defaults/Defaults.hpp"

namespace kelmora {

namespace {

// The names are looked up with QIcon::fromTheme. An empty name gives a null icon, and so does a
// name the theme lacks; buildLayout() then shows the title as text.
const char* themeIcon(ShootingInspectorPane pane) {
  switch (pane) {
    case ShootingInspectorPane::adjustments:
      return "preferences-color";
    case ShootingInspectorPane::crop:
      return "transform-crop";
    case ShootingInspectorPane::attributes:
      return "tag";
    case ShootingInspectorPane::files:
      return "folder";
    case ShootingInspectorPane::test:
      return "";
  }
  return "";
}

}  // namespace

// The order of the steps matters. The session's callbacks read state_, the pages are built over
// *state_ with its crop pointer already set, and observe() and refresh() use both the session and
// the widgets. The link holds the session before observe() subscribes, because the preview
// callback notifies that link.
ShootingInspector::ShootingInspector(ShootingLiveViewContext& context, QWidget* parent)
    : ShootingInspectorPart(parent), context_(context) {
  state_ = std::make_unique<ShootingInspectorState>(ShootingInspectorState{context_});
  makeCropSession();
  buildLayout();

  context_.cropSessionLink().setSession(crop_.get());
  observe();
  refresh();
}

// The crop session over the inspector's state, the workspace's edits and viewer, and the pane default.
void ShootingInspector::makeCropSession() {
  QPointer<ShootingInspector> self(this);
  ShootingCropSession::Host host;
  // The callbacks look up the selection and the workspace each time they are called, so they
  // follow later changes without being set again. They may hold a bare `this` because the
  // inspector owns the session.
  host.selectedPhotoID = [this] { return state_->selectedPhotoID(); };
  host.selectedIsVideo = [this] {
    const auto* item = state_->selected();
    return item && item->mediaType == ShootingMediaType::video;
  };
  // Empty while there is no image or the image has no bitmap. The id is the bitmap's, but the size
  // comes from ShootingDisplayGeometry and not from the bitmap itself.
  host.displayImage = [this]() -> std::optional<ShootingCropSession::DisplayImage> {
    const auto image = viewerDisplayImage(context_);
    if (!image || !image->bitmap) return std::nullopt;
    const auto size = ShootingDisplayGeometry::sourcePixelSize(image);
    return ShootingCropSession::DisplayImage{image->bitmap->id(), {size.width, size.height}};
  };
  // A missing edits component and a photo without an entry both give an empty result. A crop that
  // is found is copied out of the map, so later edits to the map do not change the returned value.
  host.storedCrop = [this](const std::string& id) -> std::optional<PhotoCropGeometry> {
    if (!context_.workspace() || !context_.workspace()->edits()) return std::nullopt;
    const auto& crops = context_.workspace()->edits()->photoCrops.value();
    const auto it = crops.find(id);
    return it == crops.end() ? std::nullopt : std::optional(it->second);
  };
  host.rememberCrop = [this](const std::optional<PhotoCropGeometry>& crop, const std::string& id) {
    if (context_.workspace() && context_.workspace()->edits())
      context_.workspace()->edits()->rememberCrop(crop, id);
  };
  // Until a pane has been stored in the user defaults, the default raw value stands in for it.
  host.paneRaw = [] {
    return Defaults::standard()
        ->string(ShootingInspectorPanes::defaultsKey)
        .value_or(std::string(ShootingInspectorPanes::defaultRawValue));
  };
  host.setPaneRaw = [](std::string_view raw) {
    Defaults::standard()->setString(ShootingInspectorPanes::defaultsKey, raw);
  };
  host.sessionClosed = [this] {
    // The photo comes back whole: the viewer fits with a new command and stops asking for native
    // detail, and a loading flag that no inspection stands behind any more is cleared (the viewer does
    // that too, but the inspector may be shown without it).
    if (ShootingViewerPart* viewerPart = context_.viewer()) viewerPart->zoomFit();
    if (!context_.workspace() || !context_.workspace()->viewer()) return;
    auto& viewer = *context_.workspace()->viewer();
    // While an inspection key is in flight the flag stays set, since a load still stands behind
    // it.
    if (viewer.loadingOriginalResolution.value() && !viewer.inspectionInFlightKey()) {
      viewer.load().setLoadingOriginalResolution(false);
    }
  };
  // This callback goes through the QPointer, so a call that comes after the widget is gone returns
  // without touching it. The link is notified at once, while the inspector's own widgets wait for
  // the queued refresh.
  host.changed = [self] {
    if (!self) return;
    self->scheduleRefresh();
    self->context_.cropSessionLink().notify();
  };
  // crop_ keeps ownership and state_ gets only the pointer. It has to be set before buildLayout()
  // hands *state_ to the pages.
  crop_ = std::make_unique<ShootingCropSession>(std::move(host));
  state_->crop = crop_.get();
}

// The pane tabs, the title with the review controls, the scrolled pages and the crop footer.
void ShootingInspector::buildLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* tabBar = new QWidget(this);
  auto* tabRow = new QHBoxLayout(tabBar);
  tabRow->setContentsMargins(8, 6, 8, 6);
  tabRow->setSpacing(2);
  // tabs_ uses the same index as tabCases, and refresh() and tabButton() rely on that. tabs_ has
  // four slots, so a fifth case needs a larger array.
  for (std::size_t i = 0; i < ShootingInspectorPanes::tabCases.size(); ++i) {
    const auto pane = ShootingInspectorPanes::tabCases[i];
    auto* tab = new QToolButton(tabBar);
    tab->setCheckable(true);
    tab->setAutoRaise(true);
    tab->setFixedHeight(26);
    tab->setFocusPolicy(Qt::NoFocus);
    tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString title = qtext(L::text(ShootingInspectorPanes::titleKey(pane)));
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(themeIcon(pane)));
    if (icon.isNull()) {
      tab->setText(title);
    } else {
      tab->setIcon(icon);
    }
    tab->setToolTip(title);
    tab->setAccessibleName(title);
    // A checkable button flips its own checked state on a click, before the session has decided
    // anything. The direct refresh() sets every tab from the session's pane again, so clicking the
    // tab that is already open does not leave it unchecked.
    connect(tab, &QToolButton::clicked, this, [this, pane] {
      crop_->clickTab(pane);
      refresh();
    });
    tabRow->addWidget(tab);
    tabs_[i] = tab;
  }
  layout->addWidget(tabBar);
  const auto divider = [this, layout] {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
  };
  divider();
  auto* header = new QWidget(this);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(16, 10, 16, 10);
  headerLayout->setSpacing(6);
  title_ = new QLabel(header);
  title_->setWordWrap(true);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  title_->setForegroundRole(QPalette::PlaceholderText);
  headerLayout->addWidget(title_);
  // The review controls are optional: without parts, or when reviewControls() returns null, the
  // header holds just the title.
  if (const ShootingLiveViewParts* parts = context_.parts()) {
    if (QWidget* controls = parts->reviewControls(context_, header)) headerLayout->addWidget(controls);
  }
  layout->addWidget(header);
  divider();

  auto* scroll = new QScrollArea(this);
  // The pages take the width of the column, and with the horizontal bar off their content has to
  // wrap or shrink to fit.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  guardPanelWheel(scroll);
  auto* pages = new QWidget(scroll);
  auto* pagesLayout = new QVBoxLayout(pages);
  pagesLayout->setContentsMargins(16, 16, 16, 16);
  // All four pages are built once and stay alive; refresh() switches between them by visibility,
  // so changing the tab creates no widgets.
  adjustments_ = new ShootingInspectorAdjustments(*state_, pages);
  cropControls_ = new ShootingCropControls(*state_, pages);
  attributes_ = new ShootingAttributesPage(*state_, pages);
  files_ = new ShootingFilesPage(*state_, pages);
  for (QWidget* page : {static_cast<QWidget*>(adjustments_), static_cast<QWidget*>(cropControls_),
                        static_cast<QWidget*>(attributes_), static_cast<QWidget*>(files_)}) {
    pagesLayout->addWidget(page);
  }
  // The stretch takes up spare height, so a page shorter than the column stays at the top.
  pagesLayout->addStretch(1);
  scroll->setWidget(pages);
  layout->addWidget(scroll, 1);
  // The footer is added to the outer layout, below the scroll area, so it stays in place while the
  // crop page scrolls.
  footer_ = new ShootingCropFooter(*state_, this);
  layout->addWidget(footer_);
}

// The subscriptions go first, so no published change can call into an inspector that is being
// taken down. The members are destroyed after this body, crop_ before state_ because it is
// declared later, so the state outlives the session whose callbacks read it.
ShootingInspector::~ShootingInspector() {
  subscriptions_.clear();
  auto& link = context_.cropSessionLink();
  // The link is cleared only if it still points at this session. If another inspector has put its
  // own session there in the meantime, that one stays.
  if (link.session() == crop_.get()) link.setSession(nullptr);
}

bool ShootingInspector::cropEditing() const {
  return crop_->editing().has_value();
}

bool ShootingInspector::cropDraftIsDirty() const {
  return crop_->cropDraftIsDirty();
}

void ShootingInspector::applyCrop() {
  crop_->applyCrop();
}

void ShootingInspector::cancelCrop() {
  crop_->cancelCrop();
}

// Null for a pane that has no entry in tabCases, so callers must check the result.
QToolButton* ShootingInspector::tabButton(ShootingInspectorPane pane) const {
  for (std::size_t i = 0; i < ShootingInspectorPanes::tabCases.size(); ++i) {
    if (ShootingInspectorPanes::tabCases[i] == pane) return tabs_[i];
  }
  return nullptr;
}

// Without a workspace nothing is subscribed, and the inspector changes only through direct calls
// to refresh() and its own session's callbacks.
void ShootingInspector::observe() {
  if (!context_.workspace()) return;
  auto& model = *context_.workspace()->model();
  const SubscribeOptions later{true};
  // The session moves to the new photo at once, ahead of the queued refresh, so the pages are
  // drawn from the session that belongs to the new selection.
  subscriptions_.push_back(model.selection().selectedPhotoID.subscribe(
      [this](const std::optional<std::string>& id) {
        crop_->replaceCropSession(id);
        scheduleRefresh();
      },
      later));
  // Generic because the published values have different types. The value itself is ignored:
  // refresh() reads the current state again.
  const auto refreshOn = [this](const auto& published) {
    subscriptions_.push_back(
        published.subscribe([this](const auto&) { scheduleRefresh(); }, SubscribeOptions{true}));
  };
  refreshOn(model.selection().selectedPhotoIDs);
  refreshOn(model.selection().filmstripItems);
  refreshOn(model.liveAttributeCatalog);
  refreshOn(model.history().reviewingLiveSessionID);
  if (auto edits = context_.workspace()->edits()) {
    refreshOn(edits->photoCrops);
    refreshOn(edits->whiteBalanceRevision);
    refreshOn(edits->depthAvailability);
    refreshOn(edits->depthAperture);
    refreshOn(edits->depthBlurStrengthScale);
    refreshOn(edits->depthEdit);
  }
  if (auto viewer = context_.workspace()->viewer()) {
    const auto previewChanged = [this](const auto&) {
      const auto image = viewerDisplayImage(context_);
      // Both preview publishers call this, and only a change of bitmap id counts. With 7
      // remembered, a publication that leaves bitmap 7 on display is ignored; one that brings up 8
      // is remembered and passed to the session. Losing the bitmap counts as a change too, as the
      // id becomes empty.
      const std::optional<std::uint64_t> id =
          image && image->bitmap ? std::optional(image->bitmap->id()) : std::nullopt;
      if (id == displayImageID_) return;
      displayImageID_ = id;
      crop_->refreshCropSessionAfterPreviewChange();
      context_.cropSessionLink().notify();
      scheduleRefresh();
    };
    // Remembering the bitmap already on display keeps a later publication of that same bitmap from
    // counting as a change.
    const auto image = viewerDisplayImage(context_);
    if (image && image->bitmap) displayImageID_ = image->bitmap->id();
    subscriptions_.push_back(viewer->largePreview.subscribe(previewChanged, later));
    subscriptions_.push_back(viewer->inspectionPreview.subscribe(previewChanged, later));
  }
}

// Merges a burst of changes: three publications in one event turn queue one call, because the
// second and third find the flag set. Qt drops the queued call if the inspector is destroyed
// first.
void ShootingInspector::scheduleRefresh() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // A direct refresh() in the meantime has cleared the flag, and the queued call then has
        // nothing left to do.
        if (refreshQueued_) refresh();
      },
      Qt::QueuedConnection);
}

void ShootingInspector::refresh() {
  // Cleared before any work, so a change published during the refresh can queue another one.
  refreshQueued_ = false;
  const ShootingInspectorPane pane = crop_->pane();
  for (std::size_t i = 0; i < ShootingInspectorPanes::tabCases.size(); ++i) {
    const auto tabPane = ShootingInspectorPanes::tabCases[i];
    // setChecked() does not emit clicked, so this cannot lead back into the tab handler.
    tabs_[i]->setChecked(tabPane == pane);
    tabs_[i]->setEnabled(crop_->tabEnabled(tabPane));
  }
  title_->setText(qtext(L::text(ShootingInspectorPanes::titleKey(pane))));
  adjustments_->setVisible(pane == ShootingInspectorPane::adjustments);
  cropControls_->setVisible(pane == ShootingInspectorPane::crop);
  attributes_->setVisible(pane == ShootingInspectorPane::attributes);
  files_->setVisible(pane == ShootingInspectorPane::files);
  // Cancel and Apply act on the open crop edit: without one they would offer what is not there.
  footer_->setVisible(pane == ShootingInspectorPane::crop && crop_->editing().has_value());
  // Only the page of the current pane is refreshed. Hidden pages may hold old content, so a change
  // of pane must be followed by a refresh.
  switch (pane) {
    case ShootingInspectorPane::adjustments:
    case ShootingInspectorPane::test:
      adjustments_->refresh();
      break;
    case ShootingInspectorPane::crop:
      cropControls_->refresh();
      break;
    case ShootingInspectorPane::attributes:
      attributes_->refresh();
      break;
    case ShootingInspectorPane::files:
      files_->refresh();
      break;
  }
}

// The parent widget owns the result and deletes it with its other children.
ShootingInspectorPart* makeShootingInspectorPart(ShootingLiveViewContext& context, QWidget* parent) {
  return new ShootingInspector(context, parent);
}

}  // namespace kelmora
