// Guards against an import card that shows the wrong thing for its phase: buttons while cancelling, a
// byte bar without a total, a count of nothing, failures counted twice for one file, or an OK that
// leaves the card up or runs the caller's clean-up twice.
#include "Mac/Shell/Views/ShootingImportCard.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/LiveShooting/ShootingFileImportPresenter.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Paths/BuildTree.hpp"

namespace kelmora {
namespace {

using Phase = ShootingImportPhase;

// The run's reports kept for the test to drive; no photo is shown.
class CardImports : public ShootingFileImportPresenter::Services {
 public:
  CardImports(ShootingFileImportPresenter::Progress& progress,
              ShootingFileImportPresenter::Completion& completion)
      : progress_(progress), completion_(completion) {}
  std::shared_ptr<ShootingImportCancellation> startImport(
      const UUID&, std::vector<std::filesystem::path>, std::optional<UUID>,
      ShootingFileImportPresenter::Progress p, ShootingFileImportPresenter::Imported,
      ShootingFileImportPresenter::Completion c) override {
    progress_ = std::move(p);
    completion_ = std::move(c);
    return std::make_shared<ShootingImportCancellation>();
  }
  std::optional<std::filesystem::path> originalURL(const UUID&, std::string_view) override {
    return std::nullopt;
  }
  void presentLiveOriginals(std::vector<LiveOriginalArrival>) override {}

 private:
  ShootingFileImportPresenter::Progress& progress_;
  ShootingFileImportPresenter::Completion& completion_;
};

struct CardWorld {
  ShootingFileImportPresenter::Progress progress;
  ShootingFileImportPresenter::Completion completion;
  std::shared_ptr<ShootingFileImportPresenter> presenter;
  QWidget host;  // room for the shadow in the screenshots
  ShootingImportCard* card = nullptr;
  int dismissed = 0;

  CardWorld() {
    presenter = ShootingFileImportPresenter::create(std::make_shared<CardImports>(progress, completion));
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(24, 24, 24, 32);
    card = new ShootingImportCard(presenter, &host);
    layout->addWidget(card);
    host.resize(ShootingImportCard::kWidth + 48, 260);
    host.show();
  }

  void report(ShootingImportProgress p) {
    progress(p);
    MainQueue::runUntilIdle();
    QApplication::processEvents();
  }
  QStringList texts(const char* name) const {
    QStringList out;
    for (auto* label : card->findChildren<QLabel*>(name)) {
      if (label->isVisibleTo(card)) out << label->text();
    }
    return out;
  }
  QStringList buttons() const {
    QStringList out;
    for (auto* b : card->findChildren<QPushButton*>()) {
      if (b->isVisibleTo(card)) out << b->objectName();
    }
    return out;
  }
  void press(const char* name) {
    for (auto* b : card->findChildren<QPushButton*>(name)) {
      if (b->isVisibleTo(card)) {
        b->click();
        break;
      }
    }
    QApplication::processEvents();
  }
  void shoot(const std::string& name) {
    QApplication::processEvents();
    host.adjustSize();
    const auto folder = test::buildDirectory() / "artifacts" / "screenshots";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(host.grab().save(QString::fromStdString((folder / (name + ".png")).string()), "PNG"));
  }
};

QString text(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// A run over many small files reports every file. Building the card anew for each report took a few
// milliseconds, so the main queue fell seconds behind the run: the count showed files long copied and
// the photos handed to the filmstrip waited behind the backlog. Within a phase the card is built once
// per turn, with the latest report; a new phase is drawn at once.
TEST(ShootingImportCard, ReportsWithinAPhaseAreBuiltOncePerTurnWithTheLatest) {
  CardWorld w;
  w.presenter->start(UUID::random(), {"/picked"}, std::nullopt);
  QApplication::processEvents();
  ShootingImportSnapshot s;
  s.phase = Phase::copying;
  s.totalFiles = 200;
  s.totalBytes = 200 << 10;
  const auto count = [](std::int64_t k) {
    return QStringList{QString::fromStdString(L::format("shooting.import.count", {k, std::int64_t{200}}))};
  };
  for (std::int64_t k = 1; k <= 200; ++k) {
    s.completedFiles = k;
    s.currentName = "IMG_" + std::to_string(k) + ".jpg";
    s.transferredBytes = k << 10;
    w.presenter->snapshot = s;
    if (k == 1) {
      EXPECT_EQ(w.texts("cardCount"), count(1)) << "a new phase, drawn at once";
    }
  }
  EXPECT_EQ(w.card->findChildren<QLabel*>("cardCount").size(), 1u)
      << "one build for the phase's first report";
  QApplication::processEvents();
  EXPECT_EQ(w.texts("cardCount"), count(200));
  EXPECT_EQ(w.texts("cardCurrentName"), QStringList{"IMG_200.jpg"});
  EXPECT_EQ(w.texts("cardPercent"), QStringList{"100 %"});

  ShootingFileImportReport report;
  report.imported.resize(200);
  w.completion(report);
  EXPECT_EQ(w.texts("cardTitle"), QStringList{text("shooting.import.done")}) << "finished, drawn at once";
}

TEST(ShootingImportCard, EachPhaseShowsItsRowsAndButtonsAndOkDismissesOnce) {
  CardWorld w;
  EXPECT_FALSE(w.card->isVisibleTo(&w.host)) << "no snapshot, no card";
  w.presenter->start(UUID::random(), {"/picked"}, std::nullopt, [&] { ++w.dismissed; });
  QApplication::processEvents();
  EXPECT_TRUE(w.card->isVisibleTo(&w.host));
  EXPECT_EQ(w.texts("cardTitle"), QStringList{text("shooting.import.preparing")});
  EXPECT_EQ(w.buttons(), QStringList{"cardCancel"});
  w.shoot("import-card-preparing");

  // No total: a spinner stands for bytes, bar and percentage; no count while the total is 0.
  w.report({Phase::copying, "", 0, 0, 0, std::nullopt});
  EXPECT_TRUE(w.texts("cardCount").isEmpty());
  EXPECT_TRUE(w.texts("cardBytes").isEmpty());
  EXPECT_TRUE(w.card->findChild<QWidget*>("cardSpinner"));

  w.report({Phase::copying, "IMG_0042 a very long file name from the card of the second camera.HEIC", 2, 5,
            3 << 20, 8 << 20});
  EXPECT_EQ(w.texts("cardTitle"), QStringList{text("shooting.import.running")});
  EXPECT_EQ(w.texts("cardCount"),
            QStringList{QString::fromStdString(L::format("shooting.import.count", {2, 5}))});
  EXPECT_EQ(w.texts("cardPercent"), QStringList{"38 %"});
  ASSERT_EQ(w.texts("cardCurrentName").size(), 1);
  EXPECT_TRUE(w.texts("cardCurrentName").front().contains(QChar(0x2026))) << "truncated in the middle";
  w.shoot("import-card-copying");

  w.press("cardCancel");
  EXPECT_EQ(w.texts("cardTitle"), QStringList{text("shooting.import.cancelling")});
  EXPECT_TRUE(w.buttons().isEmpty()) << "no button while cancelling";
  EXPECT_FALSE(w.texts("cardBytes").isEmpty()) << "the progress stays";
  w.shoot("import-card-cancelling");

  ShootingFileImportReport report;
  report.imported.resize(3);
  report.skippedNames = {"a.jpg", "b.jpg"};
  report.failures = {{"broken.jpg", "copy"}, {"broken.jpg", "empty"}, {"zero.jpg", "empty"}};
  report.cancelled = true;
  w.completion(report);
  QApplication::processEvents();
  EXPECT_EQ(w.texts("cardTitle"), QStringList{text("shooting.import.done")}) << "also when cancelled";
  EXPECT_EQ(w.texts("cardSummary"),
            (QStringList{QString::fromStdString(L::format("shooting.import.imported", {3})),
                         QString::fromStdString(L::format("shooting.import.skipped", {2})),
                         QString::fromStdString(L::format("shooting.import.failedCount", {2}))}));
  EXPECT_EQ(w.buttons(), (QStringList{"cardShowFailed", "cardRetry", "cardOK"}));
  EXPECT_TRUE(w.texts("cardFailure").isEmpty());
  w.press("cardShowFailed");
  EXPECT_EQ(w.texts("cardFailure").size(), 3);
  w.shoot("import-card-finished-failures");
  w.press("cardShowFailed");
  EXPECT_TRUE(w.texts("cardFailure").isEmpty()) << "pressed twice, hidden again";

  w.press("cardOK");
  EXPECT_FALSE(w.card->isVisibleTo(&w.host));
  EXPECT_FALSE(w.presenter->snapshot.value());
  EXPECT_EQ(w.dismissed, 1);
}

TEST(ShootingImportCard, SummaryLinesFollowTheCounts) {
  struct Case {
    std::int64_t imported, skipped;
    std::vector<ShootingImportFailureLine> failures;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0, 0, {}, {L::text("shooting.import.none")}},
      {0, 2, {}, {L::format("shooting.import.imported", {0}), L::format("shooting.import.skipped", {2})}},
      {1, 0, {}, {"1 file imported"}},
      {0,
       0,
       {{"x", "copy"}, {"x", "empty"}},
       {L::format("shooting.import.imported", {0}), L::format("shooting.import.failedCount", {1})}},
  };
  for (const auto& c : cases) {
    ShootingImportSnapshot s;
    s.phase = Phase::finished;
    s.importedCount = c.imported;
    s.skippedCount = c.skipped;
    s.failures = c.failures;
    EXPECT_EQ(ShootingImportCard::summary(s), c.lines);
    // An import takes videos and Live Photos as well: its count must not call each file a photo.
    for (const auto& line : ShootingImportCard::summary(s)) {
      if (line == L::text("shooting.import.none")) continue;
      EXPECT_EQ(line.find("photo"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace kelmora
