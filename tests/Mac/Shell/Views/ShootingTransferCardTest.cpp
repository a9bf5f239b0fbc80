// Guards against a transfer card that offers the wrong next step: keep or remove after a cancelled or
// empty run, a remove that trashes photos that were not transferred, summary counts that mix skipped
// and failed photos, or a live-switch offer that vanishes after a failed switch or never goes away.
#include "Mac/Shell/Views/ShootingTransferCard.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/LiveShooting/ShootingTransferPresenter.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Paths/BuildTree.hpp"

namespace kelmora {
namespace {

using Phase = LibraryShootTransferPhase;
using Line = ShootingTransferCard::Line;

// Declared ahead because the services refer to the world while the world creates the services; the
// methods that touch its members are therefore defined after it.
struct CardWorld;

// The run's reports kept for the test to drive, a fixed target name, the trashes and switches recorded.
class CardServices : public ShootingTransferPresenter::Services {
 public:
  explicit CardServices(CardWorld& world) : w_(world) {}
  std::shared_ptr<ShootingImportCancellation> startTransfer(const UUID&, const UUID&,
                                                            std::vector<std::string>,
                                                            ShootingTransferPresenter::Progress p,
                                                            ShootingTransferPresenter::Completion c) override;
  std::optional<std::string> shootingName(const UUID&) override {
    return std::optional<std::string>("Portraits");
  }
  void trashPhotos(const std::set<std::string>& ids) override;
  bool adoptLiveShooting(const UUID& id) override;

 private:
  CardWorld& w_;
};

struct CardWorld {
  // Both callbacks are unset until the presenter's start reaches startTransfer, so a test must
  // start a run before it reports anything. A second start replaces them.
  ShootingTransferPresenter::Progress progress;
  ShootingTransferPresenter::Completion completion;
  std::vector<std::set<std::string>> trashed;
  // False by default, so a switch fails unless a test says otherwise.
  bool switchSucceeds = false;
  std::vector<UUID> switched;
  std::shared_ptr<ShootingTransferPresenter> presenter;
  // Owns the card through Qt's parent link. Members are destroyed in reverse order, so the host
  // takes the card down before the world lets go of its presenter and callbacks.
  QWidget host;
  ShootingTransferCard* card = nullptr;

  CardWorld() {
    presenter = ShootingTransferPresenter::create(std::make_shared<CardServices>(*this));
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(24, 24, 24, 32);
    card = new ShootingTransferCard(presenter, &host);
    layout->addWidget(card);
    // The extra 48 is the layout's left and right margins, 24 each, which leaves the card its full
    // width.
    host.resize(ShootingTransferCard::kWidth + 48, 280);
    host.show();
  }

  // Ends the run the way the services would, then lets pending events run so that the checks after
  // it see the redrawn card.
  void finish(LibraryShootTransferReport report) {
    completion(report);
    QApplication::processEvents();
  }
  // The rows of the last redraw (those it replaced wait, hidden, for their deletion).
  QString title() const {
    for (auto* label : card->findChildren<QLabel*>("cardTitle")) {
      if (label->isVisibleTo(card)) return label->text();
    }
    return {};
  }
  // Lists the names in the order of the child tree, not by position on screen, so a test that
  // cares about placement has to compare coordinates. Visibility is asked relative to the card, so
  // a hidden card can still list its buttons.
  QStringList buttons() const {
    QStringList out;
    for (auto* b : card->findChildren<QPushButton*>()) {
      if (b->isVisibleTo(card)) out << b->objectName();
    }
    return out;
  }
  // Stops after the first shown match, since a click can redraw the card and change the buttons
  // being walked. With no match nothing happens, and only the caller's next check reveals it.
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
    // A failed assertion leaves only this helper; the test is marked failed but goes on.
    ASSERT_TRUE(host.grab().save(QString::fromStdString((folder / (name + ".png")).string()), "PNG"));
  }
};

// Copies nothing: the run stays open until the test calls the completion. The cancellation handed
// back is not kept here, so a cancelled run is played by a report with its cancelled flag set.
std::shared_ptr<ShootingImportCancellation> CardServices::startTransfer(
    const UUID&, const UUID&, std::vector<std::string>, ShootingTransferPresenter::Progress p,
    ShootingTransferPresenter::Completion c) {
  w_.progress = std::move(p);
  w_.completion = std::move(c);
  return std::make_shared<ShootingImportCancellation>();
}

// Keeps one set per call, so a test can check how often photos were trashed as well as which ones.
void CardServices::trashPhotos(const std::set<std::string>& ids) {
  w_.trashed.push_back(ids);
}

// Records the attempt before answering, so a refused switch is seen too.
bool CardServices::adoptLiveShooting(const UUID& id) {
  w_.switched.push_back(id);
  return w_.switchSucceeds;
}

// Three requested, two transferred as source and destination ids, one failed. The failure carries
// a file name, not an id, so src-3 appears nowhere in the report.
LibraryShootTransferReport twoOfThree() {
  LibraryShootTransferReport report;
  report.requested = 3;
  report.transferred = {{"src-1", "dst-1"}, {"src-2", "dst-2"}};
  report.failures = {{"IMG_3.JPG", "empty"}};
  report.transferredBytes = 4 << 20;
  return report;
}

TEST(ShootingTransferCard, AFinishedTransferOffersKeepOrRemoveAndRemoveTrashesOnlyTheTransferred) {
  CardWorld w;
  w.presenter->start(UUID::random(), UUID::random(), {"src-1", "src-2", "src-3"}, false);
  QApplication::processEvents();
  EXPECT_EQ(w.buttons(), QStringList{"cardCancel"});
  w.progress({Phase::copying, "IMG_2.JPG", 2, 3, 1 << 20, 6 << 20});
  // Work the report put on the main queue runs first, then Qt's events, so the screenshot shows
  // the copying state.
  MainQueue::runUntilIdle();
  QApplication::processEvents();
  w.shoot("transfer-card-copying");

  w.finish(twoOfThree());
  EXPECT_EQ(w.title(), QString::fromStdString(L::text("shooting.transfer.done")));
  EXPECT_EQ(w.buttons(), (QStringList{"cardKeep", "cardRemove"}));
  w.shoot("transfer-card-finished");
  {
    // On screen too: keep, the default, then remove, at the trailing edge.
    auto* keep = w.card->findChild<QPushButton*>("cardKeep");
    auto* remove = w.card->findChild<QPushButton*>("cardRemove");
    ASSERT_TRUE(keep && remove);
    EXPECT_TRUE(keep->isDefault());
    EXPECT_LT(keep->mapTo(w.card, QPoint()).x(), remove->mapTo(w.card, QPoint()).x());
  }
  w.press("cardRemove");
  // One call with the source ids of the two transferred pairs: neither the destination ids nor
  // src-3, which was requested but failed.
  EXPECT_EQ(w.trashed, (std::vector<std::set<std::string>>{{"src-1", "src-2"}}));
  EXPECT_FALSE(w.card->isVisibleTo(&w.host));

  // Cancelled: only OK, and the photos not transferred are counted apart from the skipped ones.
  w.presenter->start(UUID::random(), UUID::random(), {"a"}, false);
  // Ten requested, three transferred and two skipped leave 10 - 3 - 2 = 5 not transferred, though
  // no failure is listed. The skipped ones get no line of their own, and the keep-or-remove
  // question is absent.
  LibraryShootTransferReport cancelled;
  cancelled.requested = 10;
  cancelled.transferred = {{"a", "x"}, {"b", "y"}, {"c", "z"}};
  cancelled.skipped = {"d", "e"};
  cancelled.cancelled = true;
  w.finish(cancelled);
  EXPECT_EQ(w.buttons(), QStringList{"cardOK"});
  // Read before OK is pressed, because OK clears the snapshot.
  EXPECT_EQ(ShootingTransferCard::summary(*w.presenter->snapshot.value()),
            (std::vector<Line>{{L::format("shooting.transfer.transferred", {3})},
                               {L::format("shooting.transfer.notTransferred", {5})}}));
  w.shoot("transfer-card-cancelled");
  w.press("cardOK");
  EXPECT_FALSE(w.presenter->snapshot.value());
}

TEST(ShootingTransferCard, SummaryLinesFollowTheReport) {
  // The summary depends on the snapshot alone, so no presenter or widget is needed. The same
  // snapshot is changed step by step: one transferred, then only a failure, then nothing at all.
  ShootingTransferSnapshot s;
  s.phase = Phase::finished;
  s.transferred = {{"a", "b"}};
  EXPECT_EQ(ShootingTransferCard::summary(s), (std::vector<Line>{{L::text("shooting.transfer.ask")}}))
      << "no destination name, no summary line; the question stays";
  s.transferred.clear();
  s.failures = {{"x.jpg", "copy"}};
  // With nothing transferred the question goes away. The heading is followed by one line per
  // failure, set apart by the flag in its second field.
  EXPECT_EQ(ShootingTransferCard::summary(s),
            (std::vector<Line>{{"1 photo could not be transferred:"},
                               {L::format("shooting.import.failureLine",
                                          {std::string("x.jpg"), L::text("shooting.import.error.copy")}),
                                true}}));
  s.failures.clear();
  EXPECT_EQ(ShootingTransferCard::summary(s), (std::vector<Line>{{L::text("shooting.transfer.noneMoved")}}));
}

TEST(ShootingTransferCard, AFailedSwitchKeepsTheOfferWithItsErrorAndStayClearsIt) {
  CardWorld w;
  const UUID target = UUID::random();
  // The last argument asks for the live-switch offer, which appears once the run has finished and
  // names the target, not the source.
  w.presenter->start(UUID::random(), target, {"src-1"}, true);
  w.finish(twoOfThree());
  ASSERT_TRUE(w.card->switchAlert());
  EXPECT_TRUE(w.card->switchAlert()->text().isEmpty()) << "no message before a failure";

  // The alert is fetched anew for each step, since the one shown after a failure need not be the
  // same box.
  w.card->switchAlert()->findChild<QPushButton*>("switchGo")->click();
  // The second round runs whatever the first one queued, before the state is read.
  QApplication::processEvents();
  QApplication::processEvents();
  // Exactly one attempt was made, for the target; its failure leaves the offered id in place so
  // the user can try again or stay.
  EXPECT_EQ(w.switched, std::vector<UUID>{target});
  EXPECT_EQ(w.presenter->liveSwitchSessionID.value(), target) << "the offer stays";
  ASSERT_TRUE(w.card->switchAlert()) << "shown again";
  EXPECT_EQ(w.card->switchAlert()->text(), QString::fromStdString(L::text("shooting.transfer.switchFailed")));

  w.card->switchAlert()->findChild<QPushButton*>("switchStay")->click();
  QApplication::processEvents();
  QApplication::processEvents();
  // Staying clears the error along with the id, so no old message is left for a later offer.
  EXPECT_FALSE(w.presenter->liveSwitchSessionID.value());
  EXPECT_FALSE(w.presenter->liveSwitchError.value());
  EXPECT_FALSE(w.card->switchAlert());
}

}  // namespace
}  // namespace kelmora
