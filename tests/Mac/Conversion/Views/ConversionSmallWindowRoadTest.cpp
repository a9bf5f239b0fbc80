// Guards against a conversion section that a photographer cannot read at 1024 × 700: rows whose
// "✔ Exported as “…”" wraps to a second line cut at the bottom and right without an ellipsis, and a list
// that scrolls sideways after photos came from a shooting (every row cut).
#include <QListView>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "Mac/Conversion/ImageConvertProfilesStore.hpp"
#include "Mac/Conversion/ImageConvertSessionStore.hpp"
#include "Mac/Conversion/ShootingConvertExportRender.hpp"
#include "Mac/Conversion/Views/ImageConvertFooterBar.hpp"
#include "Mac/Conversion/Views/ImageConvertImageRows.hpp"
#include "Mac/Conversion/Views/ImageConvertWorkspaceView.hpp"
#include "Mac/Filmstrip/FilmstripBitmapCache.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "tests/Mac/Shell/Views/AssembledWindowFixture.hpp"

namespace kelmora {
namespace {

using Choice = ImageConvertExportDestinationPrompt::Choice;

struct ConversionRoad : test::AssembledWindow {
  ImageConvertSessionStore& session = ImageConvertSessionStore::shared();

  ConversionRoad() : test::AssembledWindow(QSize(1024, 700)) { session.batch()->clearAll(); }
  ~ConversionRoad() { session.batch()->clearAll(); }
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

}  // namespace
}  // namespace kelmora
