/*
 * Lays out the status pages and the buttons once, then fills them from the session and profile
 * stores. The constructor leaves the changing texts blank, so refresh() has to run before the bar
 * says anything, and again after each change, as no store is observed here. refresh() asks mode()
 * which of the three stacked pages applies, writes that page, then sets the buttons whatever the
 * mode. Clicks leave through the given actions, except for the file-manager button, which calls
 * the batch directly.
 */
#include "Mac/Conversion/Views/ImageConvertFooterBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "Mac/Conversion/ImageConvertExportPhaseCopy.hpp"
#include "Mac/Conversion/ImageConvertProfilesStore.hpp"
#include "Mac/Conversion/ImageConvertSessionStore.hpp"
#include "Mac/Conversion/Views/ImageConvertViewTexts.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"

namespace kelmora {

namespace T = ImageConvertViewTexts;

namespace {

// Plain text format keeps a file name or message that looks like markup from being rendered as
// such. The secondary colour is set as a palette role, not a fixed colour, so it follows a change
// of theme.
QLabel* line(QWidget* parent, const char* name, double scale = 1.0, bool secondary = false) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  if (scale != 1.0) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
  }
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// Cancellation is tested first, so a cancelled run that also had failures still reads as
// cancelled. Example: 3 succeeded, 2 failed of 5 gives the "partial_many" text with 3, 5 and 2; 0
// succeeded and 5 failed gives the plain failure text.
QString headlineText(const ImageConvertFooterResult& r) {
  if (r.cancelled) {
    if (r.succeeded < 1) return T::text("image_convert.footer.cancelled_none");
    if (r.succeeded == 1) return T::text("image_convert.footer.cancelled_one");
    return T::format("image_convert.footer.cancelled_many", {r.succeeded});
  }
  if (r.failed != 0) {
    if (r.failed >= 1 && r.succeeded >= 1) {
      if (r.failed == 1) return T::format("image_convert.footer.partial_one", {r.succeeded, r.total});
      return T::format("image_convert.footer.partial_many", {r.succeeded, r.total, r.failed});
    }
    return T::text("image_convert.footer.failed");
  }
  if (r.succeeded == r.total && r.succeeded == 1) return T::text("image_convert.footer.exported_one");
  if (r.succeeded == r.total && r.succeeded > 1)
    return T::format("image_convert.footer.exported_many", {r.succeeded});
  // Reached with no failures counted but fewer successes than the total, or with a total of 0:
  // neither reads as exported.
  return T::text("image_convert.footer.failed");
}

}  // namespace

// The row is chosen anew at every width it is given, so the status area can give way before the buttons
// beside it do: the label never asks for the width of its text, and the row's narrowest is the button's.
class ImageConvertFooterBar::FolderRow : public QWidget {
 public:
  FolderRow(QPushButton* finder, QLabel* label, QWidget* parent)
      : QWidget(parent),
        finder_(finder),
        label_(label),
        layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    setObjectName("folderRow");
    layout_->setContentsMargins(0, 0, 0, 0);
    finder_->setParent(this);
    label_->setParent(this);
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout_->addWidget(finder_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout_->addWidget(label_, 1, Qt::AlignVCenter);
    arrange();
  }

  void setText(const QString& text) {
    text_ = text;
    arrange();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    arrange();
  }

 private:
  static constexpr int rowSpacing = 8;
  static constexpr int columnSpacing = 2;

  // Measures the whole text, not what the label shows now, so a row that was shortened can grow
  // back. Example: a button hint of 120 plus 8 spacing and a text of 200 need 328; at width 400
  // they sit side by side, at width 300 the label moves under the button and is shortened to 300.
  void arrange() {
    const QFontMetrics metrics = label_->fontMetrics();
    // isVisibleTo() asks whether the button would show if this row did; isVisible() would be false
    // while the page is hidden. A hidden button takes no room, spacing included.
    const int button = finder_->isVisibleTo(this) ? finder_->sizeHint().width() + rowSpacing : 0;
    const bool fits = button + metrics.horizontalAdvance(text_) <= width();
    layout_->setDirection(fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout_->setSpacing(fits ? rowSpacing : columnSpacing);
    layout_->setAlignment(label_, fits ? Qt::AlignVCenter : Qt::AlignLeft);
    label_->setText(fits ? text_ : metrics.elidedText(text_, Qt::ElideMiddle, width()));
  }

  QPushButton* finder_;
  QLabel* label_;
  QBoxLayout* layout_;
  // The full text, kept because the label may hold a shortened copy.
  QString text_;
};

ImageConvertFooterBar::ImageConvertFooterBar(ImageConvertSessionStore& session,
                                             ImageConvertProfilesStore& profiles, Actions actions,
                                             QWidget* parent)
    : QWidget(parent), session_(session), profiles_(profiles) {
  setObjectName("footerBar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(12);

  // refresh() picks pages by index, so the order in which they are added below matters: 0 idle, 1
  // running, 2 result.
  status_ = new QStackedWidget(this);
  status_->setObjectName("footerStatus");
  status_->setMinimumHeight(36);
  status_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

  auto* idle = new QWidget(status_);
  auto* idleColumn = new QVBoxLayout(idle);
  idleColumn->setContentsMargins(0, 0, 0, 0);
  idleSummary_ = line(idle, "idleSummary", 0.95, true);
  idleColumn->addWidget(idleSummary_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  status_->addWidget(idle);

  auto* running = new QWidget(status_);
  auto* runColumn = new QVBoxLayout(running);
  runColumn->setContentsMargins(0, 0, 0, 0);
  runColumn->setSpacing(4);
  progress_ = new QProgressBar(running);
  progress_->setObjectName("progressBar");
  // The bar counts in thousandths, so that a long run moves in finer steps than whole percents.
  progress_->setRange(0, 1000);
  progress_->setTextVisible(false);
  progress_->setMaximumHeight(8);
  phase_ = line(running, "phaseTitle", 0.85);
  QFont medium = phase_->font();
  medium.setWeight(QFont::Medium);
  phase_->setFont(medium);
  imageOf_ = line(running, "imageOf", 0.85, true);
  currentFile_ = line(running, "currentFile", 0.8, true);
  QFont mono = currentFile_->font();
  mono.setFamily("monospace");
  currentFile_->setFont(mono);
  for (QWidget* w : std::initializer_list<QWidget*>{progress_, phase_, imageOf_, currentFile_})
    runColumn->addWidget(w);
  status_->addWidget(running);

  auto* result = new QWidget(status_);
  auto* resultColumn = new QVBoxLayout(result);
  resultColumn->setContentsMargins(0, 0, 0, 0);
  resultColumn->setSpacing(3);
  headline_ = line(result, "resultHeadline", 0.95);
  headline_->setWordWrap(true);
  finder_ = new QPushButton(T::text("image_convert.finish.reveal_finder"), result);
  finder_->setObjectName("revealInFileManager");
  // The batch is looked up at the click, not captured when the button is made.
  connect(finder_, &QPushButton::clicked, this,
          [this] { session_.batch()->revealCompletedOutputsInFinder(); });
  folder_ = line(result, "folderLabel", 0.85, true);
  // The row takes over both widgets as its children, so they must exist before it.
  folderRow_ = new FolderRow(finder_, folder_, result);
  revealMessage_ = line(result, "revealMessage", 0.85, true);
  revealMessage_->setWordWrap(true);
  resultSummary_ = line(result, "resultSummary", 0.8, true);
  for (QWidget* w : std::initializer_list<QWidget*>{headline_, folderRow_, revealMessage_, resultSummary_})
    resultColumn->addWidget(w);
  status_->addWidget(result);
  row->addWidget(status_, 1);

  back_ = new QPushButton(T::text("image_convert.back_to_shooting"), this);
  back_->setObjectName("backToShooting");
  cancel_ = new QPushButton(T::text("common.cancel"), this);
  cancel_->setObjectName("cancelConversion");
  convert_ = new QPushButton(this);
  convert_->setObjectName("convert");
  convert_->setDefault(true);
  convert_->setMinimumHeight(32);
  // Each button keeps its own copy of its action; an empty one makes the click do nothing.
  connect(back_, &QPushButton::clicked, this, [a = actions.back] {
    if (a) a();
  });
  connect(cancel_, &QPushButton::clicked, this, [a = actions.cancel] {
    if (a) a();
  });
  connect(convert_, &QPushButton::clicked, this, [a = actions.convert] {
    if (a) a();
  });
  for (QPushButton* b : {back_, cancel_, convert_}) {
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(b, 0, Qt::AlignVCenter);
  }
}

// Running is tested before the result, so an outcome still held from an earlier run cannot cover
// the progress of the current one.
ImageConvertFooterBar::Mode ImageConvertFooterBar::mode() const {
  const auto& batch = *session_.batch();
  if (*batch.isRunning) return Mode::running;
  if (!*batch.runResult) return Mode::idle;
  return Mode::result;
}

void ImageConvertFooterBar::refresh(std::int64_t selectedCount, bool choosingFolder) {
  const auto& batch = *session_.batch();
  const auto n = static_cast<std::int64_t>(batch.items->size());
  // With 12 items the text gets 12 alone when nothing is selected, and 12 and 3 when three rows
  // are. The result page reuses it under the outcome.
  const QString summary = selectedCount > 0
                              ? T::format("image_convert.footer.summary_selected", {n, selectedCount})
                              : T::format("image_convert.list.count", {n});
  switch (mode()) {
    case Mode::idle:
      idleSummary_->setText(summary);
      status_->setCurrentIndex(0);
      break;
    case Mode::running: {
      const auto& p = *batch.progress;
      // A fraction of 0.375 becomes 375 on the bar's scale of 1000; the cast drops the rest.
      progress_->setValue(static_cast<int>(p.fraction() * 1000));
      // The progress's own output format comes first; the format in the current settings serves
      // only when it carries none.
      phase_->setText(QString::fromStdString(ImageConvertExportPhaseCopy::title(
          p.phase, p.outputFormat ? p.outputFormat : profiles_.settings()->format)));
      // Both numbers are raised to at least 1, so a progress still at 0 of 0 reads as 1 of 1.
      imageOf_->setText(
          T::format("image_convert.progress.image_of",
                    {std::max<std::int64_t>(p.currentIndex, 1), std::max<std::int64_t>(p.total, 1)}));
      currentFile_->setVisible(p.currentFilename.has_value());
      if (p.currentFilename) {
        const QString name = QString::fromStdString(*p.currentFilename);
        // Shortened in the middle, so the start of the name and its extension both stay readable.
        // The limit is a fixed 420 pixels, not the width of the label.
        currentFile_->setText(currentFile_->fontMetrics().elidedText(name, Qt::ElideMiddle, 420));
      }
      status_->setCurrentIndex(1);
      break;
    }
    case Mode::result: {
      const ImageConvertFooterResult& r = **batch.runResult;
      headline_->setText((r.showsSuccessMark() ? QStringLiteral("\u2713 ") : QString()) + headlineText(r));
      folderRow_->setVisible(!r.outputPaths.empty());
      // The button's visibility is settled before setText() below, because that call lays the row
      // out anew and counts the button's width only if it is shown.
      finder_->setVisible(r.showsFinder());
      const auto folderLine = r.folderLine();
      folder_->setVisible(folderLine.kind != ImageConvertFooterResult::FolderLine::Kind::none);
      if (folderLine.kind == ImageConvertFooterResult::FolderLine::Kind::single) {
        folderRow_->setText(QString::fromStdString(folderLine.display));
        folder_->setToolTip(plainToolTip(QString::fromStdString(folderLine.fullPath)));
      } else {
        // A result with no folder line comes here too, but its label was hidden just above, so
        // this text does not show.
        folderRow_->setText(T::text("image_convert.footer.multiple_folders"));
        folder_->setToolTip({});
      }
      revealMessage_->setVisible(batch.finderRevealMessage->has_value());
      revealMessage_->setText(QString::fromStdString(batch.finderRevealMessage->value_or("")));
      resultSummary_->setText(summary);
      status_->setCurrentIndex(2);
      break;
    }
  }
  const bool running = *batch.isRunning;
  // Back is offered only when there is a context to return to. During a run it stays in place but
  // disabled, with a tooltip that says why.
  back_->setVisible(session_.returnContext->has_value());
  back_->setEnabled(!running);
  back_->setToolTip(running ? T::text("image_convert.back_to_shooting.busy") : QString());
  // Cancel and convert take turns: exactly one of them is shown at a time.
  cancel_->setVisible(running);
  convert_->setVisible(!running);
  convert_->setText(n > 0 ? T::format("image_convert.action.convert_count", {n})
                          : T::text("image_convert.action.convert"));
  // Convert stays off for an empty list and while a destination is being chosen, so a second click
  // cannot start another request meanwhile.
  convert_->setEnabled(n > 0 && !choosingFolder);
}

}  // namespace kelmora
