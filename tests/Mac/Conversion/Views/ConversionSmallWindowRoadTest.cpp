// Guards against a conversion section that a photographer cannot read at 1024 × 700: rows whose
// "✔ Exported as “…”" wraps to a second line cut at the bottom and right without an ellipsis, a list
// that scrolls sideways after photos came from a shooting (every row cut), and a preview window that
// opens past the screen's lower edge, whose caption over a light photo is unreadable and gives the
// decoded, screen-sized image's size where the profile keeps the original's, and whose Left arrow does
// nothing; and against a settings pane cut at its right edge ("Save Profile", the "px" unit, "92 %").
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "Mac/Conversion/ImageConvertProfilesStore.hpp"
#include "Mac/Conversion/ImageConvertSessionStore.hpp"
#include "Mac/Conversion/ShootingConvertExportRender.hpp"
#include "Mac/Conversion/Views/ImageConvertFooterBar.hpp"
#include "Mac/Conversion/Views/ImageConvertImageRows.hpp"
#include "Mac/Conversion/Views/ImageConvertPreviewWindow.hpp"
#include "Mac/Conversion/Views/ImageConvertWorkspaceView.hpp"
#include "Mac/Filmstrip/FilmstripBitmapCache.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "tests/Mac/Conversion/Views/ConversionViewFixture.hpp"
#include "tests/Mac/Shell/Views/AssembledWindowFixture.hpp"
#include "tests/Support/Views/DrawnContrast.hpp"

namespace kelmora {
namespace {

using Choice = ImageConvertExportDestinationPrompt::Choice;

struct ConversionRoad : test::AssembledWindow {
  ImageConvertSessionStore& session = ImageConvertSessionStore::shared();

  ConversionRoad() : test::AssembledWindow(QSize(1024, 700)) { session.batch()->clearAll(); }
  ~ConversionRoad() {
    ImageConvertPreviewController::shared().close();
    session.batch()->clearAll();
  }
  ImageConvertWorkspaceView* section() {
    return dynamic_cast<ImageConvertWorkspaceView*>(window->imageConvertLayer());
  }
  QListView* list() { return section()->findChild<QListView*>("imageList"); }
  // The shooting's photos handed over as its Convert… command does, and the section shown.
  bool handOver() {
    if (!openShooting(shootingID)) return false;
    ShootingWorkspaceAssembly* assembly = adapter->workspaceAssembly();
    std::weak_ptr<ShootingWorkspaceThumbnails> thumbnails = assembly->thumbnails();
    auto navigate = NotificationCenter::shared().observe<ImageConvertNavigateNotification>(
        [&](const auto&) { window->model().showMainSection(MacMainMode::imageConvert); });
    session.handoffFromShooting({photoIDs[0], photoIDs[1]},
                                std::make_shared<ShootingConvertExportRender>(
                                    adapter->workspaceModel(),
                                    [thumbnails](const std::string& id) {
                                      auto t = thumbnails.lock();
                                      auto image = t ? t->bitmapCache().get(id) : std::nullopt;
                                      return image ? image->bitmap : ImageBitmapRef{};
                                    }),
                                "Wedding", shootingID);
    return until([&] { return section() != nullptr && section()->isVisible(); });
  }
};

// After Convert… from a shooting and a conversion under long export names, every row stays within the
// list's width, the list never scrolls sideways, and each status line shows in at most two lines that
// fit the row, the last ending in "…" when cut, the whole text in the row's tooltip.
TEST(ConversionSmallWindowRoad, RowsFitTheListAndShortenTheirStatusWithItsWholeTextAtHand) {
  ConversionRoad f;
  ASSERT_TRUE(f.handOver());
  ImageConvertWorkspaceView* section = f.section();
  ImageConvertSettings settings = *ImageConvertProfilesStore::shared().settings();
  settings.format = ImageConvertOutputFormat::jpeg;
  ImageConvertProfilesStore::shared().setSettings(settings);
  const auto out = f.sandbox.tmpDir() / "out";
  std::filesystem::create_directories(out);
  section->confirmDestination = [&](const auto&, bool, bool) { return std::optional(Choice::inFolder(out)); };
  section->beginConvertAfterDestinationChoice();
  ASSERT_TRUE(f.until([&] { return !*f.session.batch()->isRunning; }));
  section->refreshNow();
  f.shoot(*f.window, "conversion-small-window-converted");

  QListView* list = f.list();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << "the list scrolls sideways";
  auto* delegate = dynamic_cast<ImageConvertImageRowDelegate*>(list->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  const auto& items = *f.session.batch()->items;
  ASSERT_EQ(items.size(), 2u);
  for (int row = 0; row < 2; ++row) {
    const auto& item = items[static_cast<std::size_t>(row)];
    ASSERT_EQ(item.status, ImageConvertItemStatus::succeeded);
    const QRect rect = list->visualRect(f.list()->model()->index(row, 0));
    EXPECT_LE(rect.right(), list->viewport()->width() - 1) << "row " << row << " runs past the list";
    const QString status = ImageConvertImageRowTexts::statusLabel(item, ImageConvertOutputFormat::jpeg);
    // The status as a row of the narrowest list takes it, beside its 92-point thumbnail.
    QFont caption = list->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    for (const int width : {rect.width() - 10 - 92 - 15 - 10, 120}) {
      const QStringList lines = ImageConvertImageRowDelegate::statusLines(status, caption, width);
      ASSERT_FALSE(lines.isEmpty());
      EXPECT_LE(lines.size(), 2);
      const QFontMetrics metrics(caption);
      for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString() << " at " << width;
      if (lines.join("").remove(' ') != QString(status).remove(' ')) {
        EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << "cut without an ellipsis at " << width;
      }
    }
    EXPECT_TRUE(delegate->toolTipText(list->model()->index(row, 0)).contains(status));
  }
}

// Why `widget` is not whole where the user sees it: a part of it outside a parent that clips it, or a text
// wider than its room; empty when it is whole.
std::string notWhole(QWidget* widget) {
  for (QWidget* parent = widget->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
    const QRect at(widget->mapTo(parent, QPoint(0, 0)), widget->size());
    if (!parent->rect().contains(at))
      return "reaches past " + std::string(parent->metaObject()->className()) + " \"" +
             parent->objectName().toStdString() + "\" (" + std::to_string(at.right()) + " of " +
             std::to_string(parent->width()) + ")";
    if (parent->isWindow()) break;
  }
  const QFontMetrics metrics = widget->fontMetrics();
  // A picker that shortens its text says what it shows and in how much room.
  auto* picker = qobject_cast<QComboBox*>(widget);
  if (picker != nullptr && picker->property("shownText").isValid()) {
    const QString shown = picker->property("shownText").toString();
    if (metrics.horizontalAdvance(shown) > picker->property("textRoom").toInt())
      return "its text is wider than its field";
    if (shown != picker->currentText() &&
        (!shown.endsWith(QChar(0x2026)) || !picker->toolTip().contains(picker->currentText())))
      return "\"" + shown.toStdString() + "\" is cut without its whole text at hand";
    return {};
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    const QRect room = label->contentsRect();
    if (!label->wordWrap()) {
      if (metrics.horizontalAdvance(label->text()) > room.width())
        return "\"" + label->text().toStdString() + "\" is wider than " + std::to_string(room.width());
      return {};
    }
    for (const QString& word : label->text().split(' ', Qt::SkipEmptyParts))
      if (metrics.horizontalAdvance(word) > room.width()) return "\"" + word.toStdString() + "\" is cut";
    if (label->heightForWidth(label->width()) > label->height()) return "its lines are cut at the bottom";
    return {};
  }
  if (qobject_cast<QAbstractButton*>(widget) != nullptr || qobject_cast<QComboBox*>(widget) != nullptr) {
    if (widget->width() < widget->sizeHint().width())
      return "narrower (" + std::to_string(widget->width()) + ") than its text needs (" +
             std::to_string(widget->sizeHint().width()) + ")";
    return {};
  }
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    if (metrics.horizontalAdvance(edit->text()) > edit->contentsRect().width() - 8)
      return "its number is cut";
    return {};
  }
  if (widget->width() < widget->minimumSizeHint().width()) return "narrower than it can be";
  return {};
}

// With every row of the pane shown (a lossy format, a maximum size, a size limit, a profile of a long
// name), each control of the settings pane is whole once scrolled to, inside the pane and the window, and
// the pane never scrolls sideways; the long name is shortened with "…", whole in its tooltip.
TEST(ConversionSmallWindowRoad, EveryControlOfTheSettingsPaneIsWholeAndReachable) {
  ConversionRoad f;
  ASSERT_TRUE(f.handOver());
  ImageConvertWorkspaceView* section = f.section();
  auto& profiles = ImageConvertProfilesStore::shared();
  ImageConvertSettings settings = *profiles.settings();
  settings.format = ImageConvertOutputFormat::jpeg;
  settings.maxWidth = 1600;
  settings.maxHeight = 1600;
  settings.sizeLimitEnabled = true;
  profiles.setSettings(settings);
  profiles.saveCurrentAsProfile("Webshop for the wedding album and the large prints");
  section->refreshNow();
  f.until([] { return true; });
  auto* pane = section->findChild<QScrollArea*>("settingsPane");
  ASSERT_NE(pane, nullptr);
  f.shoot(*f.window, "conversion-small-window-settings");

  EXPECT_EQ(pane->horizontalScrollBar()->maximum(), 0) << "the pane scrolls sideways";
  EXPECT_LE(pane->widget()->width(), pane->viewport()->width()) << "the form is wider than the pane";
  // A taller form (a note under the size) brings the vertical scroll bar: the form still fits beside it.
  EXPECT_LE(pane->widget()->minimumSizeHint().width(),
            pane->width() - 2 * pane->frameWidth() - pane->verticalScrollBar()->sizeHint().width());
  int checked = 0;
  for (auto* widget : pane->widget()->findChildren<QWidget*>()) {
    const bool control =
        qobject_cast<QAbstractButton*>(widget) != nullptr || qobject_cast<QLabel*>(widget) != nullptr ||
        qobject_cast<QComboBox*>(widget) != nullptr || qobject_cast<QLineEdit*>(widget) != nullptr ||
        qobject_cast<QAbstractSlider*>(widget) != nullptr;
    // A combo box's own line edit, when it has one, is part of it.
    if (!control || !widget->isVisible() || qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr)
      continue;
    // Scrolled to, up and down only: the pane is never moved sideways to show a control.
    pane->ensureWidgetVisible(widget, 0, 0);
    pane->horizontalScrollBar()->setValue(0);
    const std::string why = notWhole(widget);
    EXPECT_TRUE(why.empty()) << widget->metaObject()->className() << " \""
                             << widget->objectName().toStdString() << "\": " << why;
    ++checked;
  }
  EXPECT_GT(checked, 15);
  auto* picker = pane->findChild<QComboBox*>("profilePicker");
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->currentText().toStdString(), "Webshop for the wedding album and the large prints");
  EXPECT_TRUE(picker->property("shownText").toString().endsWith(QChar(0x2026)))
      << picker->property("shownText").toString().toStdString();
  pane->verticalScrollBar()->setValue(0);
  f.shoot(*f.window, "conversion-small-window-settings-top");
}

// A double click on a row opens the preview inside the screen's available area; its caption stands on a
// plate readable (4.5:1) over a white photo and gives the size the profile writes (here the original's);
// the Left and Right arrows, pressed where the focus is, step through the list.
TEST(ConversionSmallWindowRoad, ThePreviewOpensInsideTheScreenReadableOverAWhitePhotoAndSteps) {
  ConversionRoad f;
  ASSERT_TRUE(f.handOver());
  ImageConvertWorkspaceView* section = f.section();
  ImageConvertSettings settings = *ImageConvertProfilesStore::shared().settings();
  settings.maxWidth.reset();
  settings.maxHeight.reset();
  ImageConvertProfilesStore::shared().setSettings(settings);
  // A white photo larger than the screen, square so that it reaches under the caption, last in the list.
  const auto white = f.sandbox.tmpDir() / "in" / "white.png";
  std::filesystem::create_directories(white.parent_path());
  QImage blank(2400, 2400, QImage::Format_RGB32);
  blank.fill(Qt::white);
  ASSERT_TRUE(blank.save(QString::fromStdString(white.string())));
  section->addDroppedURLs({white});
  ASSERT_TRUE(
      f.until([&] { return f.session.batch()->items->size() == 3 && !*f.session.batch()->isAddingFiles; }));
  section->refreshNow();
  f.until([] { return true; });

  QListView* list = f.list();
  list->scrollTo(list->model()->index(2, 0));
  const QRect last = list->visualRect(list->model()->index(2, 0));
  // What the list's double click on the row emits (the offscreen platform's synthesised double click
  // does not reach the view's handler).
  Q_EMIT list->doubleClicked(list->model()->index(2, 0));
  auto& preview = ImageConvertPreviewController::shared();
  ASSERT_TRUE(f.until([&] { return preview.isWindowOpen() && preview.displayImage() != nullptr; },
                      std::chrono::seconds(20)))
      << "open " << preview.isWindowOpen() << ", queue " << preview.queue().size() << ", failed "
      << preview.loadFailed() << ", row at " << last.y() << " in " << list->viewport()->height();
  ImageConvertPreviewWindow* window = preview.window();
  ASSERT_NE(window, nullptr);
  // The image is painted once it has faded in.
  ASSERT_TRUE(f.until(
      [&] {
        const QImage drawn = window->grab().toImage();
        return qGray(drawn.pixel(drawn.width() / 2, drawn.height() / 2)) == 255;
      },
      std::chrono::seconds(10)))
      << "the white photo is not painted";
  f.shoot(*window, "conversion-preview-white");

  const QRect area = window->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(window->frameGeometry()))
      << "at " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
      << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on " << area.width()
      << "x" << area.height();

  // A window as square as the photo: the photo then fills its inset area and stands under the caption.
  window->resize(700, 700);
  ASSERT_TRUE(f.until(
      [&] {
        const QImage drawn = window->grab().toImage();
        return drawn.size() == QSize(700, 700) && qGray(drawn.pixel(30, 350)) == 255;
      },
      std::chrono::seconds(10)))
      << "the white photo does not reach the caption";
  f.shoot(*window, "conversion-preview-white-square");
  auto* dimensions = window->findChild<QLabel*>("previewDimensions");
  auto* position = window->findChild<QLabel*>("previewPosition");
  ASSERT_NE(dimensions, nullptr);
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(dimensions->text().toStdString(), "2400\u00d72400") << "the size the profile writes";
  const QImage shot = window->grab().toImage();
  for (QLabel* label : {position, dimensions}) {
    const double contrast = test::drawnContrast(shot, *window, *label);
    EXPECT_GE(contrast, 4.5) << label->objectName().toStdString() << " \"" << label->text().toStdString()
                             << "\" over the white photo";
  }
  // A bound set while the preview is open: the caption gives the size written under it.
  settings.maxWidth = 1600;
  ImageConvertProfilesStore::shared().setSettings(settings);
  ASSERT_TRUE(f.until([&] { return dimensions->text() == QString::fromUtf8("1600\u00d71600"); }))
      << dimensions->text().toStdString();
  // The caption's texts are whole.
  for (QLabel* label : {position, dimensions})
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());

  ASSERT_EQ(preview.index(), 2);
  const auto press = [&](Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = focus != nullptr && focus->window() == window ? focus : window;
    QTest::keyClick(target, key);
    f.until([] { return true; }, std::chrono::seconds(1));
  };
  press(Qt::Key_Left);
  EXPECT_EQ(preview.index(), 1) << "Left goes to the photo before";
  press(Qt::Key_Right);
  EXPECT_EQ(preview.index(), 2) << "Right comes back";
  press(Qt::Key_Escape);
  EXPECT_FALSE(preview.isWindowOpen());
}

}  // namespace
}  // namespace kelmora
