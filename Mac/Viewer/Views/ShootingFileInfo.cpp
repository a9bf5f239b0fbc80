/*
 * Puts the inspector's current selection on screen as file facts: name, format, size, capture
 * date, camera and EXIF, plus buttons that act on the chosen files. Both widgets build their fixed
 * labels and buttons once in the constructor; `refresh` then pulls the selection from the shared
 * `ShootingInspectorState` and rewrites them. The page works out its own facts line first and then
 * tells the panel whether to repeat format and size. EXIF takes a longer path: a changed path
 * starts a read on the global queue, and the result returns on the main queue, is stored, and
 * triggers another refresh that prints it.
 */
#include "Mac/Viewer/Views/ShootingFileInfo.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/ImagePipeline/ShootingCameraMetadataReader.hpp"
#include "Mac/Import/ShootingImportMetadata.hpp"
#include "Mac/LivePanel/ShootingCaptureDisplay.hpp"
#include "Mac/Viewer/Views/ShootingInspectorDisclosure.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/ImageIO/ExifFactsReader.hpp"
#include "Shared/Camera/ShootingCameraMetadata.hpp"
#include "Shared/Camera/ShootingExifText.hpp"

namespace kelmora {

namespace {

constexpr const char* separator = " \u00B7 ";

// "a/IMG_1.heic" gives "HEIC" and "x.tar.gz" gives "GZ". A name without an extension gives an
// empty string, which callers must test for before adding it as a part.
std::string upperExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  // `toupper` is undefined for negative values, so bytes of a non-ASCII extension have to arrive
  // as unsigned char.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
  return ext;
}

// Glue is added only once something has been written, so an empty first part leaves no leading
// separator. An empty later part would still leave a trailing one, which is why callers filter
// empty parts out.
std::string joined(const std::vector<std::string>& parts, const char* glue) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += glue;
    out += part;
  }
  return out;
}

std::string dimensions(int width, int height) {
  return std::to_string(width) + " \u00D7 " + std::to_string(height);
}

// A null item becomes two absent values, so callers can pass the selection on without checking it.
std::vector<std::string> cameraSegments(const ShootingFilmstripItem* item) {
  return ShootingCameraMetadata::compactSegments(item ? item->cameraModelDisplay : std::nullopt,
                                                 item ? item->captureSource : std::nullopt,
                                                 [](std::string_view key) { return L::text(key); });
}

// Takes a string catalog key, not finished text. The label is drawn at 85% of the default size, so
// 13 pt becomes 11.05 pt.
QLabel* caption(const char* key, QWidget* parent) {
  auto* label = new QLabel(ltext(key), parent);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// Names from phones and files are data: never markup, always selectable.
QLabel* value(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  // Wrapping also makes the label's height depend on its width, which `CapturedAndSizeLayout` asks
  // for when it measures the captured text.
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

// The first reader that yields facts decides the result. The camera reader at the end runs only
// when it yields none at all, not when single tags such as the lens are missing.
ShootingFileExif readShootingFileExif(const std::string& path) {
  ShootingFileExif exif;
  if (const auto facts = ExifFactsReader::read(path)) {
    // A missing tag and an empty one both come back as none, so the fallbacks below need not tell
    // them apart.
    const auto text = [](const MetadataDictionary& d, const char* key) -> std::optional<std::string> {
      const auto it = d.find(key);
      if (it == d.end() || it->second.empty()) return std::nullopt;
      return it->second;
    };
    exif.camera = ShootingCameraMetadata::displayModel(text(facts->tiff, "Make"), text(facts->tiff, "Model"));
    exif.lens = text(facts->exif, "LensModel");
    if (const auto original = text(facts->exif, "DateTimeOriginal")) {
      const auto offset = text(facts->exif, "OffsetTimeOriginal");
      // The string view points into `offset`, which stays in scope for the whole call.
      exif.taken = ShootingImportMetadata::exifDate(
          *original, offset ? std::optional<std::string_view>(*offset) : std::nullopt);
      // The raw text is kept only when parsing fails, so at most one of `taken` and `takenText` is
      // set, and the panel can test them in turn.
      if (!exif.taken) exif.takenText = original;
    }
    // The same EXIF tag goes by two names. The older one is tried first, the newer one only when
    // that is absent.
    const auto iso = text(facts->exif, "ISOSpeedRatings");
    // The order here is the order on screen: ISO, shutter, aperture, focal length. Elements of a
    // braced list are const, so `fact` is a copy, and the move below takes from that copy.
    for (auto fact :
         {ShootingExifText::iso(iso.value_or(text(facts->exif, "PhotographicSensitivity").value_or(""))),
          ShootingExifText::shutter(text(facts->exif, "ExposureTime").value_or("")),
          ShootingExifText::aperture(text(facts->exif, "FNumber").value_or("")),
          ShootingExifText::focalLength(text(facts->exif, "FocalLength").value_or(""))}) {
      if (fact) exif.exposure.push_back(std::move(*fact));
    }
    // `atoi` gives 0 for text that is not a number, the same value the field has when the tag is
    // absent.
    if (const auto orientation = text(facts->tiff, "Orientation"))
      exif.orientation = std::atoi(orientation->c_str());
    return exif;
  }
  // RAW files exiv2 cannot open: only the camera facts.
  const auto camera = ShootingCameraMetadataReader::read(path);
  exif.camera = ShootingCameraMetadata::displayModel(camera);
  exif.lens = camera.lensModel;
  return exif;
}

namespace ShootingFileInfoText {

// Unlike `fileDetail`, this puts the extension first, names live photos and videos, and falls back
// to a text instead of none, so the format row is never blank for an item.
std::string formatSummary(const ShootingFilmstripItem& item) {
  std::vector<std::string> parts;
  if (auto ext = upperExtension(item.path); !ext.empty()) parts.push_back(ext);
  if (item.mediaType == ShootingMediaType::livePhoto)
    parts.push_back(L::text("shooting.inspector.file.livePhoto"));
  if (item.mediaType == ShootingMediaType::video) parts.push_back(L::text("shooting.inspector.file.video"));
  // Both sides must be known, so a half-read size never prints as "4032 × 0".
  if (item.pixelWidth > 0 && item.pixelHeight > 0)
    parts.push_back(dimensions(item.pixelWidth, item.pixelHeight));
  return parts.empty() ? L::text("shooting.inspector.file.unknown") : joined(parts, separator);
}

// `size` arrives already formatted. With no pixel size the result shrinks to "HEIC · 2.4 MB"; none
// is returned only when dimensions, extension and size are all missing.
std::optional<std::string> fileDetail(const ShootingFilmstripItem& item,
                                      const std::optional<std::string>& size) {
  std::vector<std::string> parts;
  if (item.pixelWidth >= 1 && item.pixelHeight >= 1)
    parts.push_back(dimensions(item.pixelWidth, item.pixelHeight));
  std::vector<std::string> second;
  if (auto ext = upperExtension(item.path); !ext.empty()) second.push_back(ext);
  if (size) second.push_back(*size);
  if (!second.empty()) parts.push_back(joined(second, separator));
  if (parts.empty()) return std::nullopt;
  return joined(parts, separator);
}

// Meant for several photos: fewer than two give none. A total below 1 counts as unknown and drops
// its line, so a.jpg, b.JPG and c.heic with a total of 0 give just "HEIC, JPG".
std::optional<std::string> selectionSummary(const std::vector<ShootingFilmstripItem>& items,
                                            std::int64_t totalBytes) {
  if (items.size() < 2) return std::nullopt;
  std::vector<std::string> lines;
  if (totalBytes >= 1) lines.push_back(L::byteCount(totalBytes));
  // The set sorts and merges the formats. Since extensions are upper-cased first, "jpg" and "JPG"
  // become one entry.
  std::set<std::string> formats;
  for (const auto& item : items) {
    if (auto ext = upperExtension(item.path); !ext.empty()) formats.insert(ext);
  }
  if (!formats.empty()) lines.push_back(joined({formats.begin(), formats.end()}, ", "));
  if (lines.empty()) return std::nullopt;
  return joined(lines, "\n");
}

// Empty means there is no photo at all. A photo without a date still goes through `caption`, which
// supplies the text for that case.
std::string captureCaption(const ShootingFilmstripItem* item) {
  if (!item) return {};
  return ShootingCaptureDisplay::caption(item->captureDate);
}

}  // namespace ShootingFileInfoText

namespace {

// The captured text and the size on one line when both fit the width whole (the captured text on one
// line, the size never compressed), else the size under the captured text.
class CapturedAndSizeLayout final : public QLayout {
 public:
  static constexpr int lineSpacing = 12;  // on either side of a flexible space of at least 8
  // 12 + 8 + 12 = 32 pixels that must stay free between the two labels for them to share a row.
  static constexpr int minimumGap = 2 * lineSpacing + 8;
  static constexpr int stackSpacing = 2;

  // Sets itself as `parent`'s layout; both labels are `parent`'s children.
  CapturedAndSizeLayout(QWidget* parent, QLabel* captured, QLabel* size)
      : QLayout(parent), captured_(captured), size_(size) {
    setContentsMargins(0, 0, 0, 0);
    // `addWidget` wraps each label in an item and passes it to `addItem` below. The geometry code
    // uses the two label pointers, not item positions, so a third widget added here would get no
    // place.
    addWidget(captured);
    addWidget(size);
  }
  // A `QLayout` subclass has to delete its own items. This frees the wrappers only; the labels
  // belong to the parent widget.
  ~CapturedAndSizeLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }

  void addItem(QLayoutItem* item) override { items_.push_back(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  // Qt walks a layout by raising the index until it gets null, so an index out of range must
  // return null.
  QLayoutItem* itemAt(int index) const override {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
  }
  // The caller takes over the returned item and has to delete it.
  QLayoutItem* takeAt(int index) override {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
  }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  // With a captured text 120 wide and a shown size 60 wide, one row needs 120 + 32 + 60 = 212. At
  // 300 the captured text gets 300 - 60 - 32 = 208 and the taller label sets the height; at 211
  // the size moves below and adds its height plus 2.
  int heightForWidth(int width) const override {
    const QSize size = sizeShown();
    if (fits(width)) return std::max(capturedHeight(width - size.width() - minimumGap), size.height());
    return capturedHeight(width) + (size.isEmpty() ? 0 : stackSpacing + size.height());
  }
  // Asks for exactly the width at which `fits` turns true, so a parent with enough room gets the
  // single row.
  QSize sizeHint() const override {
    const QSize size = sizeShown();
    return {capturedLineWidth() + (size.isEmpty() ? 0 : minimumGap + size.width()),
            std::max(captured_->sizeHint().height(), size.height())};
  }
  // The captured text can wrap, the size cannot, so the size alone sets the narrowest width. The
  // lower bound of 1 covers a hidden size label, whose width reads as -1.
  QSize minimumSize() const override {
    return {std::max(sizeShown().width(), 1), captured_->minimumSizeHint().height()};
  }
  // Chooses between one row and two through `fits`, as `heightForWidth` does. A changed rule
  // belongs in `fits`; otherwise the parent reserves height for one arrangement and gets the
  // other.
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    const QSize size = sizeShown();
    if (fits(rect.width())) {
      const int capturedWidth = rect.width() - (size.isEmpty() ? 0 : size.width() + minimumGap);
      captured_->setGeometry(rect.x(), rect.y(), capturedWidth, capturedHeight(capturedWidth));
      // `QRect::right()` is the last pixel inside, hence the + 1. For x 0, width 300 and a size 60
      // wide, the label starts at 299 + 1 - 60 = 240.
      if (!size.isEmpty())
        size_->setGeometry(rect.right() + 1 - size.width(), rect.y(), size.width(), size.height());
      return;
    }
    // `fits` is true whenever the size is hidden, so the stacked arrangement always has a size to
    // place.
    const int height = capturedHeight(rect.width());
    captured_->setGeometry(rect.x(), rect.y(), rect.width(), height);
    size_->setGeometry(rect.x(), rect.y() + height + stackSpacing, size.width(), size.height());
  }

 private:
  // `isHidden` reads the label's own state and not that of its ancestors, so measuring works while
  // the surrounding section is not on screen. The invalid size returned for a hidden label counts
  // as empty in the `isEmpty` tests.
  QSize sizeShown() const { return size_->isHidden() ? QSize() : size_->sizeHint(); }
  // Measured from the text itself, because a wrapping label's size hint need not be its one-line
  // width. The label margin counts on both sides, and one pixel is spare.
  int capturedLineWidth() const {
    return captured_->fontMetrics().horizontalAdvance(captured_->text()) + 2 * captured_->margin() + 1;
  }
  // `heightForWidth` returns -1 when a label has no width-dependent height; the size hint stands
  // in then.
  int capturedHeight(int width) const {
    const int height = captured_->heightForWidth(width);
    return height > 0 ? height : captured_->sizeHint().height();
  }
  bool fits(int width) const {
    const QSize size = sizeShown();
    return size.isEmpty() || capturedLineWidth() + minimumGap + size.width() <= width;
  }

  QLabel* captured_;
  QLabel* size_;
  std::vector<QLayoutItem*> items_;
};

}  // namespace

ShootingFileInfoPanel::ShootingFileInfoPanel(ShootingInspectorState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
  auto* body = new QWidget;
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(6);
  rows->addWidget(caption("shooting.inspector.file.name", body));
  name_ = value(body);
  rows->addWidget(name_);
  // The format and camera titles are kept as members because `refresh` hides them together with
  // their values. The other captions stay up.
  formatTitle_ = caption("shooting.inspector.file.format", body);
  format_ = value(body);
  rows->addWidget(formatTitle_);
  rows->addWidget(format_);
  rows->addWidget(caption("shooting.inspector.file.captured", body));
  auto* line = new QWidget(body);
  captured_ = value(line);
  size_ = value(line);
  // Without wrapping, the size hint is the full line, which the layout below takes as the width it
  // must not squeeze.
  size_->setWordWrap(false);
  QFont semibold = size_->font();
  semibold.setBold(true);
  size_->setFont(semibold);
  // The pointer is not kept: the constructor installs the layout on `line`, and Qt deletes it with
  // that widget.
  new CapturedAndSizeLayout(line, captured_, size_);
  rows->addWidget(line);
  cameraTitle_ = caption("shooting.inspector.file.camera", body);
  camera_ = value(body);
  rows->addWidget(cameraTitle_);
  rows->addWidget(camera_);
  rows->addWidget(caption("shooting.inspector.file.exif", body));
  exif_ = value(body);
  rows->addWidget(exif_);

  ShootingInspectorDisclosure::Fields fields;
  // The open or closed flag lives in the shared state, so it survives this panel and is common to
  // all panels built on the same state. The panel holds that state by reference, so the state has
  // to outlive it.
  fields.isExpanded = [this] { return state_.sections.imageInfo; };
  fields.setExpanded = [this](bool open) { state_.sections.imageInfo = open; };
  fields.title = L::text("shooting.inspector.file.info");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  disclosure_ = new ShootingInspectorDisclosure(fields, body, this);
  layout->addWidget(disclosure_);
}

QWidget* ShootingFileInfoPanel::body() const {
  return disclosure_->content();
}

// Runs on selection changes and again when an EXIF read arrives. The second run finds the path
// unchanged and starts no new read, so the two cannot chase each other. Labels get their texts
// even while hidden.
void ShootingFileInfoPanel::refresh(bool includesFileFacts) {
  disclosure_->refresh();
  const ShootingFilmstripItem* item = state_.selected();
  const auto size = item ? state_.fileSize(*item) : std::nullopt;
  name_->setText(qtext(item ? item->shownFilename() : L::text("shooting.inspector.file.none")));
  formatTitle_->setVisible(includesFileFacts);
  format_->setVisible(includesFileFacts);
  format_->setText(
      qtext(item ? ShootingFileInfoText::formatSummary(*item) : L::text("shooting.inspector.file.none")));
  const std::string capturedText = ShootingFileInfoText::captureCaption(item);
  captured_->setText(qtext(capturedText));
  size_->setVisible(includesFileFacts);
  size_->setText(size ? qtext(*size) : QStringLiteral("\u2013"));
  // Reads the label back, so it must follow `setText`; earlier it would announce the previous
  // photo's size.
  size_->setAccessibleName(ltext("shooting.inspector.file.size") + QStringLiteral(": ") + size_->text());
  const auto segments = cameraSegments(item);
  camera_->setText(qtext(joined(segments, separator)));
  cameraTitle_->setVisible(!segments.empty());
  camera_->setVisible(!segments.empty());

  // The tooltip collects name, size, date and camera whatever `includesFileFacts` says, so the
  // size stays reachable when its label is hidden.
  std::vector<std::string> help{item ? item->shownFilename() : L::text("shooting.inspector.file.none")};
  if (size && !size->empty()) help.push_back(*size);
  if (!capturedText.empty()) help.push_back(capturedText);
  help.insert(help.end(), segments.begin(), segments.end());
  disclosure_->content()->setToolTip(plainToolTip(qtext(joined(help, separator))));

  const std::string path = item ? item->path : std::string();
  // The path is the key for the stored EXIF: a refresh with the same path keeps the value or the
  // read under way.
  if (path != exifPath_) {
    exifPath_ = path;
    // Cleared before the new read starts, so one photo's EXIF never appears under another's name.
    // Until the result arrives the EXIF label is empty and hidden.
    exifValue_.reset();
    if (!path.empty()) requestExif(path);
  }
  std::vector<std::string> lines;
  if (exifValue_) {
    const auto& e = *exifValue_;
    // The camera row above already names it when the shooting knows the camera.
    if (e.camera && (!item || item->cameraModelDisplay != e.camera)) lines.push_back(*e.camera);
    if (e.lens) lines.push_back(L::text("shooting.inspector.file.lens") + ": " + *e.lens);
    if (!e.exposure.empty())
      lines.push_back(L::text("shooting.inspector.file.exposure") + ": " + joined(e.exposure, separator));
    // A parsed date is written the interface's way; text that did not parse is shown as the file
    // stores it.
    if (e.taken) {
      lines.push_back(L::text("shooting.inspector.file.original") + ": " +
                      ShootingCaptureDisplay::caption(e.taken));
    } else if (e.takenText) {
      lines.push_back(L::text("shooting.inspector.file.original") + ": " + *e.takenText);
    }
    if (const auto key = ShootingExifText::orientationKey(e.orientation))
      lines.push_back(L::text("shooting.inspector.file.orientation") + ": " + L::text(*key));
  }
  exif_->setText(qtext(joined(lines, "\n")));
  exif_->setVisible(!lines.empty());
}

// Each request gets its own number. Selecting A, then B, then A again makes requests 1, 2 and 3;
// when read 1 returns, the path matches but 1 is not 3, so it is dropped and read 3 supplies the
// value.
void ShootingFileInfoPanel::requestExif(const std::string& path) {
  const std::uint64_t generation = ++exifGeneration_;
  // The guarded pointer travels through the global queue but is tested and followed only on the
  // main queue, where widgets live and die.
  QPointer<ShootingFileInfoPanel> self(this);
  DispatchQueue::global().async([self, path, generation] {
    ShootingFileExif exif = readShootingFileExif(path);
    DispatchQueue::main().async([self, path, generation, exif = std::move(exif)] {
      // An empty selection raises no number, so the path comparison is what rejects a read still
      // running when the photo was deselected.
      if (!self || self->exifGeneration_ != generation || self->exifPath_ != path) return;
      self->exifValue_ = exif;
      self->refresh(self->format_->isVisibleTo(self));
    });
  });
}

ShootingFilesPage::ShootingFilesPage(ShootingInspectorState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  name_ = value(this);
  QFont bold = name_->font();
  bold.setBold(true);
  name_->setFont(bold);
  name_->setAccessibleName(ltext("shooting.inspector.file.name"));
  facts_ = value(this);
  // The name reads as the heading of its facts.
  auto* head = new QVBoxLayout;
  head->setSpacing(2);
  head->addWidget(name_);
  head->addWidget(facts_);
  layout->addLayout(head);

  attributes_ = new QWidget(this);
  attributeRows_ = new QVBoxLayout(attributes_);
  attributeRows_->setContentsMargins(0, 0, 0, 0);
  attributeRows_->setSpacing(6);
  layout->addWidget(attributes_);

  const auto divider = [this, layout] {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    return line;
  };
  // Every button made here joins `actions_`, which `refresh` enables or disables as a group. A
  // button that needs a stricter rule must also be kept as a member and set after that loop.
  const auto button = [this, layout](const char* key, std::function<void()> action) {
    auto* b = new QPushButton(ltext(key), this);
    b->setAccessibleName(b->text());
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 0px;"));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    layout->addWidget(b);
    actions_.push_back(b);
    return b;
  };
  // No message means nothing to report, so a dialog appears only when a text comes back.
  const auto openCompletion = [this](std::optional<std::string> message) {
    if (message) QMessageBox::warning(window(), QString(), qtext(*message));
  };
  divider();
  layout->addWidget(caption("shooting.workspace.actions", this));
  // The actions look up workspace, removal, commands and selection at the moment of the click, so
  // buttons built once follow later changes, and a missing workspace makes the click do nothing.
  button("shooting.open", [this, openCompletion] {
    if (auto* removal = state_.context.workspace() ? state_.context.workspace()->removal().get() : nullptr)
      removal->openPhotos(state_.actionIDs(), std::nullopt, openCompletion);
  });
  // The action is empty because a push button with a menu opens that menu when pressed.
  auto* openWith = button("shooting.openWith", [] {});
  auto* menu = new QMenu(openWith);
  openWith->setMenu(menu);
  // Filled on each opening so its entries match the photos chosen then. Without the `clear`,
  // entries from earlier openings would pile up.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    menu->clear();
    std::vector<std::filesystem::path> files;
    for (const auto& item : state_.actionItems()) files.emplace_back(item.path);
    if (const ShootingLiveViewParts* parts = state_.context.parts())
      parts->fillOpenWithMenu(menu, state_.context, files);
  });
  button("shooting.mac.reveal", [this] {
    if (auto* removal = state_.context.workspace() ? state_.context.workspace()->removal().get() : nullptr)
      removal->revealPhotos(state_.actionIDs());
  });
  lightroom_ = button("shooting.versions.external.editInLightroom", [this] {
    if (auto* removal = state_.context.workspace() ? state_.context.workspace()->removal().get() : nullptr)
      removal->editSelectedInLightroom(false, std::nullopt);
  });
  divider();
  // The hand-overs the workspace view offers; a view that offers none shows no button for it.
  exportOriginals_ = button("shooting.export.originals.action", [this] {
    if (ShootingLiveViewCommands* commands = state_.context.commands())
      commands->beginOriginalExport(state_.actionIDs());
  });
  convert_ = button("image_convert.shooting.action", [this] {
    if (ShootingLiveViewCommands* commands = state_.context.commands())
      commands->beginConvertExport(state_.actionIDs());
  });
  transfer_ = button("shooting.transfer.action", [this] {
    if (const ShootingLiveViewParts* parts = state_.context.parts())
      parts->showTransferPicker(window(), state_.context, state_.actionIDs());
  });
  divider();
  button("shooting.mac.trash.action", [this] {
    // The set merges repeated ids, and an empty one sends no request.
    std::set<std::string> ids;
    for (const auto& item : state_.actionItems()) ids.insert(item.id);
    ShootingLiveViewCommands* commands = state_.context.commands();
    if (commands && !ids.empty()) commands->requestTrash(ids);
  });

  info_ = new ShootingFileInfoPanel(state_, this);
  layout->addWidget(info_);
}

// `items` are the photos the buttons act on, while `selected` is the one photo whose details are
// shown. They can differ, so the code below checks both before treating the page as showing a
// single photo.
void ShootingFilesPage::refresh() {
  const auto items = state_.actionItems();
  const ShootingFilmstripItem* selected = state_.selected();
  // One existing file is enough: with three photos of which one is on disk, the buttons stay
  // enabled.
  bool available = false;
  for (const auto& item : items) {
    if (state_.photoFileExists(item.id, item.path)) {
      available = true;
      break;
    }
  }
  std::optional<std::string> detail;
  if (selected) detail = ShootingFileInfoText::fileDetail(*selected, state_.fileSize(*selected));
  // A recorded byte count is preferred, and the disk is asked only when there is none. A recorded
  // 2,000,000 plus an unrecorded file of 500,000 on disk gives 2,500,000; a missing or unreadable
  // file adds 0.
  if (items.size() >= 2) {
    std::int64_t total = 0;
    for (const auto& item : items) {
      if (item.byteCount >= 1) {
        total += item.byteCount;
      } else if (state_.photoFileExists(item.id, item.path)) {
        // The error code overload does not throw, which matters because the file can vanish after
        // the check above.
        std::error_code error;
        const auto size = std::filesystem::file_size(item.path, error);
        if (!error) total += static_cast<std::int64_t>(size);
      }
    }
    const auto summary = ShootingFileInfoText::selectionSummary(items, total);
    facts_->setText(summary ? qtext(*summary) : QString());
  } else if (!selected) {
    facts_->clear();
  } else if (!available) {
    facts_->setText(ltext("shooting.history.missing"));
  } else {
    facts_->setText(detail ? qtext(*detail) : QString());
  }
  // Visibility follows the text, so an empty label takes no space on the page.
  facts_->setVisible(!facts_->text().isEmpty());
  name_->setText(items.size() == 1 ? qtext(items.front().shownFilename()) : QString());
  name_->setVisible(!name_->text().isEmpty());

  // The single photo's attribute values.
  while (auto* child = attributeRows_->takeAt(0)) {
    delete child->widget();
    delete child;
  }
  const auto* model = state_.model();
  // Also guards the loop below, which follows both `selected` and `model` without further checks.
  const bool oneSelected =
      items.size() == 1 && selected && model && !model->liveAttributeCatalog.value().empty();
  attributes_->setVisible(oneSelected);
  if (oneSelected) {
    auto* heading = new QLabel(ltext("shooting.inspector.pane.attributes"), attributes_);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    attributeRows_->addWidget(heading);
    // A child created after its parent was shown stays hidden until it is shown itself.
    heading->show();
    for (const auto& attribute : model->liveAttributeCatalog.value()) {
      auto* row = new QWidget(attributes_);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(8);
      auto* name = value(row);
      name->setText(qtext(attribute.displayName));
      name->setForegroundRole(QPalette::PlaceholderText);
      auto* shown = value(row);
      shown->setAlignment(Qt::AlignRight);
      // The photo stores a value id under the attribute's id, and the attribute turns that id into
      // a value. No assignment and an id the attribute does not know both end as the unassigned
      // text.
      const auto it = selected->attributeAssignments.find(attribute.attributeID.string());
      const auto* v = it == selected->attributeAssignments.end() ? nullptr : attribute.value(it->second);
      shown->setText(v ? qtext(v->displayName) : ltext("shooting.attributes.unassigned"));
      h->addWidget(name, 1);
      h->addWidget(shown, 1);
      attributeRows_->addWidget(row);
      row->show();
    }
  }
  // The common rule comes first because the next statement narrows it for Lightroom, which takes
  // exactly one photo; the other order would undo that.
  for (auto* action : actions_) action->setEnabled(available);
  const auto* removal = state_.context.workspace() ? state_.context.workspace()->removal().get() : nullptr;
  lightroom_->setEnabled(available && items.size() == 1 && selected && removal &&
                         removal->canEditInLightroom(selected->id, selected->path));
  // Visibility says whether the surrounding view offers an action, while the enabled state set
  // above says whether there is a file to act on.
  const bool transfers = static_cast<bool>(state_.context.inputs().onTransferToShooting);
  transfer_->setVisible(transfers);
  exportOriginals_->setVisible(state_.context.commands() != nullptr);
  convert_->setVisible(state_.context.commands() != nullptr);

  // The panel leaves out format and size only when the facts line above really shows them. For a
  // missing file that line holds the missing text instead, so the panel keeps its own rows.
  const bool sectionShowsFacts = items.size() == 1 && selected && available && detail.has_value();
  info_->refresh(!sectionShowsFacts);
}

}  // namespace kelmora
