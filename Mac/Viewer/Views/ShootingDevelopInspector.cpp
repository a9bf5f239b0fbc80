/*
 * Edits the develop settings of the selected photo with sliders, resets and an automatic tone, and
 * draws a histogram of the preview. Develop edits share one draft record: a drag changes it and
 * queues previews, while releases, key steps, resets and automatic results go through commit,
 * which stores it. refresh takes in changes of selection, stored record and preview, and showDraft
 * writes the draft to the controls. Histogram and automatic tone are computed on a worker queue;
 * their results return to the main queue with a photo ID and a generation number and are dropped
 * when either is out of date.
 */
#include "Mac/Viewer/Views/ShootingDevelopInspector.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Mac/Develop/ShootingDevelopAnalysisImage.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Mac/Foundation/Views/ShootingWrappingHStack.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingClippingLabels.hpp"
#include "Mac/Viewer/Views/ShootingInspectorDisclosure.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Defaults/DefaultsKey.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Develop/ShootingAdjustmentsSections.hpp"

namespace kelmora {

namespace {

// The automatic tone reads the photo before development at this edge.
constexpr int kAnalysisMaxEdge = 512;
constexpr int kHistogramDelayMs = 120;
constexpr double kCurveOpacity = 0.35;
constexpr double kDimmedOpacity = 0.45;
// The chosen automatic profile, as its raw value.
inline const DefaultsKey<std::string> autoProfileKey{"shooting.develop.autoProfile", "product"};

// Indices into kSections, contents_ and sections_, which share one order. The histogram, automatic
// and white balance sections are 0, 1 and 2 and appear below as plain numbers, so a new order must
// change those too.
enum : std::size_t { kLightSection = 3, kColorSection = 4, kMixerSection = 5 };

QString catalog(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// Disabled editing content is drawn at 45 % and takes no input.
void dimContent(QWidget* widget, bool enabled) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(enabled ? 1.0 : kDimmedOpacity);
  widget->setEnabled(enabled);
}

QColor channelColor(ShootingHSLChannel channel) {
  switch (channel) {
    case ShootingHSLChannel::red:
      return QColor(255, 59, 48);
    case ShootingHSLChannel::orange:
      return QColor(255, 149, 0);
    case ShootingHSLChannel::yellow:
      return QColor(255, 204, 0);
    case ShootingHSLChannel::green:
      return QColor(52, 199, 89);
    case ShootingHSLChannel::aqua:
      return QColor::fromRgbF(0, 0.75f, 0.8f);
    case ShootingHSLChannel::blue:
      return QColor(0, 122, 255);
    case ShootingHSLChannel::purple:
      return QColor(175, 82, 222);
    case ShootingHSLChannel::magenta:
      return QColor(255, 45, 85);
  }
  return Qt::gray;
}

// "Red" for red: the chip's help text.
QString capitalised(std::string_view raw) {
  QString text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

std::string formatted(const char* format, double value) {
  char buffer[32];
  // snprintf cuts the text to 31 characters and a terminator, so a long value cannot overrun the
  // buffer. With the table's formats an exposure of 0.5 reads "+0.50" and a contrast of 12 reads
  // "12".
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Runs `work` on the main thread later, unless `receiver` is gone by then. Through the main queue, as
// every other hand-over from a worker: its lock orders what the worker wrote before the main thread
// reads it, where a queued Qt call orders it under Qt's own locks alone.
template <class Work>
void onMain(const QPointer<QObject>& receiver, Work work) {
  DispatchQueue::main().async([receiver, work = std::move(work)]() mutable {
    // The check and the work run in the same turn of the main thread, where widgets are destroyed,
    // so the receiver cannot go away between them. This is what lets callers capture a raw `this`
    // or `self`: it is used only after the test passes.
    if (receiver) work();
  });
}

}  // namespace

namespace {

// Bounds and step are in the units of the setting, not in slider positions. The bounds should be
// whole multiples of the step, because QSlider holds only integers.
struct DevelopSliderSpec {
  const char* titleKey;
  std::size_t section;
  double lower;
  double upper;
  double step;
  const char* format;
};

// The panel's sliders in their order; `field` maps the same indices onto the record.
constexpr std::array<DevelopSliderSpec, 11> kSliders{{
    {"shooting.develop.exposure", kLightSection, -5, 5, 0.05, "%+.2f"},
    {"shooting.develop.contrast", kLightSection, -100, 100, 1, "%.0f"},
    {"shooting.develop.highlights", kLightSection, -100, 100, 1, "%.0f"},
    {"shooting.develop.shadows", kLightSection, -100, 100, 1, "%.0f"},
    {"shooting.develop.whites", kLightSection, -100, 100, 1, "%.0f"},
    {"shooting.develop.blacks", kLightSection, -100, 100, 1, "%.0f"},
    {"shooting.develop.vibrance", kColorSection, -100, 100, 1, "%.0f"},
    {"shooting.develop.saturation", kColorSection, -100, 100, 1, "%.0f"},
    {"shooting.develop.hsl.hue", kMixerSection, -100, 100, 1, "%.0f"},
    {"shooting.develop.hsl.saturation", kMixerSection, -100, 100, 1, "%.0f"},
    {"shooting.develop.hsl.luminance", kMixerSection, -100, 100, 1, "%.0f"},
}};

// Sliders move in whole steps: the value times this is the slider's integer position.
double positionsPerUnit(std::size_t slider) {
  // The exposure step of 0.05 gives 20 positions per unit, so its range of -5 to 5 becomes -100 to
  // 100. The other rows have a step of 1 and map one to one.
  return 1.0 / kSliders[slider].step;
}

// `expanded` points to the flag that remembers whether the section is open. A null `changed` marks
// a section without a reset of its own: sectionFields then reads neither `resetHelpKey` nor
// `reset`, so the three have to be given together.
struct DevelopSectionSpec {
  const char* titleKey;
  bool ShootingAdjustmentsSections::*expanded;
  // The editing sections' changed mark, reset help and reset; absent for the others.
  bool (*changed)(const ShootingDevelopSettings&) = nullptr;
  const char* resetHelpKey = nullptr;
  void (ShootingDevelopSettings::*reset)() = nullptr;
};

// The panel's sections in their order.
const std::array<DevelopSectionSpec, 6> kSections{{
    {"shooting.develop.histogram", &ShootingAdjustmentsSections::histogram},
    {"shooting.develop.auto.section", &ShootingAdjustmentsSections::automatic},
    {"shooting.wb.section", &ShootingAdjustmentsSections::whiteBalance},
    {"shooting.develop.light", &ShootingAdjustmentsSections::light, &ShootingAdjustmentsSectionMark::light,
     "shooting.develop.resetLight", &ShootingDevelopSettings::resetTones},
    {"shooting.develop.color", &ShootingAdjustmentsSections::color, &ShootingAdjustmentsSectionMark::color,
     "shooting.develop.resetColor", &ShootingDevelopSettings::resetColor},
    {"shooting.develop.mixer", &ShootingAdjustmentsSections::mixer, &ShootingAdjustmentsSectionMark::mixer,
     "shooting.develop.resetHSL", &ShootingDevelopSettings::resetHSL},
}};

}  // namespace

// ---- Histogram drawing ----

DevelopHistogramView::DevelopHistogramView(QWidget* parent) : QWidget(parent) {
  setFixedHeight(64);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DevelopHistogramView::setHistogram(const ShootingDevelopHistogram& histogram, Mode mode) {
  histogram_ = histogram;
  mode_ = mode;
  update();
}

void DevelopHistogramView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 4, 4);
  painter.setClipPath(clip);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  const double w = width();
  const double h = height();
  if (!(w > 1 && h > 1)) return;
  // The histogram always has its bins; an all-zero channel draws a flat, empty area.
  const auto fill = [&](const std::array<std::int64_t, ShootingDevelopHistogram::binCount>& bins,
                        QColor color) {
    // Each channel is scaled to its own tallest bin, so the curves show shape, not how the counts
    // of two channels compare. A largest count of 0 or 1 gives a divisor of 1, which avoids
    // dividing by zero. At height 64, a bin with half the largest count is drawn at y = 64 - 32 =
    // 32.
    const auto largest = *std::max_element(bins.begin(), bins.end());
    const double m = largest < 2 ? 1.0 : static_cast<double>(largest);
    QPainterPath area;
    area.moveTo(0, h);
    area.lineTo(0, h - h * static_cast<double>(bins[0]) / m);
    for (std::size_t i = 1; i < bins.size(); ++i) {
      area.lineTo(w * static_cast<double>(i) / 255.0, h - h * static_cast<double>(bins[i]) / m);
    }
    area.lineTo(w, h);
    area.closeSubpath();
    area.setFillRule(Qt::WindingFill);
    color.setAlphaF(kCurveOpacity);
    painter.fillPath(area, color);
  };
  if (histogram_.sampleCount <= 0) return;
  if (mode_ == Mode::luminance) {
    fill(histogram_.luminance, palette().color(QPalette::WindowText));
  } else {
    fill(histogram_.red, QColor(255, 59, 48));
    fill(histogram_.green, QColor(52, 199, 89));
    fill(histogram_.blue, QColor(0, 122, 255));
  }
}

// ---- Panel ----

ShootingDevelopInspector::ShootingDevelopInspector(ShootingInspectorState& state,
                                                   QWidget* whiteBalanceContent, QWidget* parent)
    : QWidget(parent), state_(state), lifetime_(this) {
  // Made before build runs, because build connects to it. Starting a timer that is already waiting
  // begins its delay again, so the computation follows the latest request.
  histogramTimer_ = new QTimer(this);
  histogramTimer_->setSingleShot(true);
  histogramTimer_->setInterval(kHistogramDelayMs);
  build(whiteBalanceContent);
}

ShootingDevelopInspector::~ShootingDevelopInspector() = default;

void ShootingDevelopInspector::build(QWidget* whiteBalanceContent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);

  contents_[0] = buildHistogramBlock();
  contents_[1] = buildAutoBlock();
  contents_[2] = whiteBalanceContent;
  // These three calls must keep the order of kSliders, because addSlider appends to sliders_ and
  // each row has to land at its table index. With the mixer first, the hue slider would become row
  // 0 and edit the exposure field.
  contents_[kLightSection] = buildSliderSection(kLightSection);
  contents_[kColorSection] = buildSliderSection(kColorSection);
  contents_[kMixerSection] = buildSliderSection(kMixerSection, buildMixerBlock());

  for (std::size_t i = 0; i < sections_.size(); ++i) {
    sections_[i] = new ShootingInspectorDisclosure(sectionFields(i), contents_[i], this);
    layout->addWidget(sections_[i]);
  }

  resetAll_ = new QPushButton(catalog("shooting.develop.resetAll"), this);
  resetAll_->setToolTip(catalog("shooting.develop.resetAll.help"));
  resetAll_->setAccessibleDescription(resetAll_->toolTip());
  connect(resetAll_, &QPushButton::clicked, this, [this] { commit(ShootingDevelopSettings::identity()); });
  layout->addWidget(resetAll_, 0, Qt::AlignLeft);

  connect(histogramTimer_, &QTimer::timeout, this, [this] {
    // Read the selection and the preview here, on the main thread; only a copy goes to the worker.
    const auto photo = photoID();
    auto* viewer = state_.context.workspace() ? state_.context.workspace()->viewer().get() : nullptr;
    const auto preview = viewer ? viewer->largePreview.value() : std::nullopt;
    // Without a workspace or viewer `preview` is empty, so this test also covers the null `viewer`
    // used below. Nothing is remembered from the moment the timer started, since photo and preview
    // can both change during the delay.
    if (!photo || !preview || !preview->bitmap) return;
    const ImageBitmapRef bitmap = preview->bitmap;
    const std::int64_t generation = histogramGeneration_;
    const std::string photoText = *photo;
    // A preview that is not final is an interactive render (an edit's step, a preview on its way): its
    // histogram is taken at that quality's smaller edge, and the final preview's replaces it.
    const int maxEdge = ShootingDevelopRender::histogramMaxEdge(
        viewer->largePreviewIsFinal() ? ShootingDevelopRender::Quality::final
                                      : ShootingDevelopRender::Quality::interactive);
    histogramMaxEdge_ = maxEdge;
    ++histogramComputations_;
    // The worker does not use `self`; it only passes it to onMain, which checks `receiver` first.
    // If no copy can be made the worker ends, and the histogram on display stays.
    DispatchQueue::global().async(
        [bitmap, generation, photoText, maxEdge, receiver = lifetime_, self = this] {
          const auto copy = ShootingDevelopRender::independentAnalysisImage(bitmap, maxEdge);
          if (!copy) return;
          const auto histogram = ShootingDevelopRender::histogram(*copy, maxEdge);
          onMain(receiver, [self, histogram, photoText, generation] {
            self->deliverHistogram(histogram, photoText, generation);
          });
        });
  });
}

QWidget* ShootingDevelopInspector::buildHistogramBlock() {
  auto* block = new QWidget(this);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  auto* picker = new QWidget(block);
  picker->setAccessibleName(catalog("shooting.develop.histogram"));
  auto* pickerRow = new QHBoxLayout(picker);
  pickerRow->setContentsMargins(0, 0, 0, 0);
  pickerRow->setSpacing(0);
  auto* group = new QButtonGroup(picker);
  const std::array<std::pair<HistogramMode, const char*>, 2> modes{
      std::pair{HistogramMode::rgb, "shooting.develop.histogram.rgb"},
      std::pair{HistogramMode::luminance, "shooting.develop.histogram.luminance"}};
  for (std::size_t i = 0; i < modes.size(); ++i) {
    auto* button = new QToolButton(picker);
    button->setText(catalog(modes[i].second));
    button->setCheckable(true);
    button->setChecked(modes[i].first == histogramMode_);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    group->addButton(button);
    pickerRow->addWidget(button);
    const HistogramMode mode = modes[i].first;
    // A mode switch redraws what is already computed.
    connect(button, &QToolButton::clicked, this, [this, mode] {
      histogramMode_ = mode;
      showHistogram();
    });
    modeButtons_[i] = button;
  }
  column->addWidget(picker);

  histogramView_ = new DevelopHistogramView(block);
  column->addWidget(histogramView_);

  clips_ = new ShootingClippingLabels(catalog("shooting.develop.clip.shadows"),
                                      catalog("shooting.develop.clip.highlights"), block);
  clips_->setFont(InterfaceFonts::caption(font()));
  for (QLabel* label : {clips_->shadows(), clips_->highlights()}) {
    label->setForegroundRole(QPalette::PlaceholderText);
  }
  column->addWidget(clips_);
  // Has to come after the rest of the block, because showHistogram uses the view, the clipping
  // labels and the mode buttons made above.
  showHistogram();
  return block;
}

QWidget* ShootingDevelopInspector::buildAutoBlock() {
  auto* block = new QWidget(this);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* chips = new QWidget(block);
  auto* flow = new ShootingWrappingHStack(6, chips);
  flow->setContentsMargins(0, 0, 0, 0);
  for (std::size_t i = 0; i < kShootingDevelopAutoProfiles.size(); ++i) {
    const auto profile = kShootingDevelopAutoProfiles[i];
    auto* chip = new QPushButton(catalog(titleKey(profile)), chips);
    // The chips have no button group. A click toggles the chip by itself, and updateAutoControls
    // then sets each check from the stored profile, so clicking the chosen chip again leaves it
    // checked.
    chip->setCheckable(true);
    chip->setFlat(true);
    chip->setFont(InterfaceFonts::caption(font()));
    // Without a photo the chips are disabled: the chosen one keeps its outline but not its blue fill,
    // and the words stay readable (the palette's disabled text on that fill was light on light).
    const QPalette colours = chip->palette();
    // The muted text mixes 55 % of the text colour with 45 % of the button colour: black on white
    // gives a grey of 0.45. The Active group is named so that the mix starts from the enabled
    // colours, whatever state the chip is in.
    const QColor text = colours.color(QPalette::Active, QPalette::ButtonText);
    const QColor ground = colours.color(QPalette::Active, QPalette::Button);
    const QColor muted = QColor::fromRgbF(0.55F * text.redF() + 0.45F * ground.redF(),
                                          0.55F * text.greenF() + 0.45F * ground.greenF(),
                                          0.55F * text.blueF() + 0.45F * ground.blueF());
    chip->setStyleSheet(
        QStringLiteral("QPushButton { padding: 4px 8px; border-radius: 6px; border: 1px solid palette(mid);"
                       " background: palette(button); }"
                       "QPushButton:checked { border-color: palette(highlight);"
                       " background: rgba(0, 122, 255, 56); }"
                       "QPushButton:disabled { color: %1; }"
                       "QPushButton:checked:disabled { background: palette(button); }")
            .arg(muted.name()));
    // Choosing a profile does not run it.
    connect(chip, &QPushButton::clicked, this, [this, profile] { setAutoProfile(profile); });
    flow->addWidget(chip);
    profileChips_[i] = chip;
  }
  column->addWidget(chips);
  autoButton_ = new QPushButton(catalog("shooting.develop.auto"), block);
  connect(autoButton_, &QPushButton::clicked, this, [this] { runAutoOptimize(); });
  column->addWidget(autoButton_, 0, Qt::AlignLeft);
  return block;
}

QWidget* ShootingDevelopInspector::buildMixerBlock() {
  auto* row = new QWidget(this);
  auto* chips = new QHBoxLayout(row);
  chips->setContentsMargins(0, 0, 0, 0);
  chips->setSpacing(4);
  for (std::size_t i = 0; i < kShootingHSLChannels.size(); ++i) {
    const auto channel = kShootingHSLChannels[i];
    auto* chip = new QToolButton(row);
    chip->setCheckable(true);
    chip->setAutoRaise(true);
    chip->setFixedSize(20, 20);
    chip->setToolTip(capitalised(rawValue(channel)));
    chip->setAccessibleName(chip->toolTip());
    const QString color = channelColor(channel).name();
    chip->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border-radius: 8px; border: 2px solid transparent;"
                       " margin: 1px; }"
                       "QToolButton:checked { border-color: palette(highlight); }")
            .arg(color));
    // The mixer sliders are shared by the channels. A click changes which channel `field` reads,
    // and showDraft moves the sliders to that channel's values without editing the draft. It also
    // sets the checks, since these chips have no exclusive group either.
    connect(chip, &QToolButton::clicked, this, [this, channel] {
      hslChannel_ = channel;
      showDraft();
    });
    chips->addWidget(chip);
    channelChips_[i] = chip;
  }
  chips->addStretch(1);
  return row;
}

// Builds a section's column from the rows of kSliders that name it. `above`, when given, is moved
// into the new content, so it is dimmed and disabled together with the sliders.
QWidget* ShootingDevelopInspector::buildSliderSection(std::size_t section, QWidget* above) {
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  if (above) {
    above->setParent(content);
    column->addWidget(above);
  }
  for (std::size_t i = 0; i < kSliders.size(); ++i) {
    if (kSliders[i].section != section) continue;
    addSlider(i, content);
    column->addWidget(sliders_.back().row);
  }
  return content;
}

void ShootingDevelopInspector::addSlider(std::size_t index, QWidget* parent) {
  // `field` and the value texts find a row by its index: rows are made in the table's order.
  Q_ASSERT(index == sliders_.size());
  const auto& spec = kSliders[index];
  SliderRow row;
  row.row = new QWidget(parent);
  auto* column = new QVBoxLayout(row.row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  row.titleLine = new QWidget(row.row);
  auto* line = new QHBoxLayout(row.titleLine);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  row.title = new QLabel(catalog(spec.titleKey), row.titleLine);
  row.title->setFont(InterfaceFonts::caption(font()));
  row.title->setWordWrap(true);
  row.value = new QLabel(row.titleLine);
  QFont digits = InterfaceFonts::caption(font());
  digits.setStyleHint(QFont::Monospace);
  digits.setFamily(QStringLiteral("monospace"));
  row.value->setFont(digits);
  row.value->setForegroundRole(QPalette::PlaceholderText);
  row.value->setMinimumWidth(36);
  row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line->addWidget(row.title, 1);
  line->addWidget(row.value, 0);
  // All three widgets are watched, because a double-click goes to the label under the pointer or,
  // in the gap between the labels, to the line itself.
  row.titleLine->installEventFilter(this);
  row.title->installEventFilter(this);
  row.value->installEventFilter(this);
  column->addWidget(row.titleLine);

  row.slider = new QSlider(Qt::Horizontal, row.row);
  const double perUnit = 1.0 / spec.step;
  // Rounded instead of truncated, because 0.05 has no exact binary form and a product could fall
  // just short of a whole position.
  row.slider->setRange(static_cast<int>(std::lround(spec.lower * perUnit)),
                       static_cast<int>(std::lround(spec.upper * perUnit)));
  row.slider->setAccessibleName(row.title->text());
  column->addWidget(row.slider);

  connect(row.slider, &QSlider::sliderPressed, this, [this] {
    // The photo is remembered with the start of the drag, so that the release can tell whether the
    // selection is still the one the drag began on.
    isEditingSlider_ = true;
    dragPhotoID_ = photoID();
    sendDraftPreview();
  });
  connect(row.slider, &QSlider::valueChanged, this, [this, index, slider = row.slider](int position) {
    // Positions set to show the draft are not edits (and would round the draft to the slider's step).
    if (showingDraft_) return;
    // For exposure, position 13 becomes 13 / 20 = 0.65. A mixer row writes to the channel that is
    // chosen at this moment.
    field(draft_, index) = position / positionsPerUnit(index);
    showDraft();
    if (isEditingSlider_) {
      sendDraftPreview();
    } else if (!slider->isSliderDown()) {
      // A key or a wheel step is a whole change of its own: stored, and one undo step, at once.
      commit(draft_);
    }
  });
  connect(row.slider, &QSlider::sliderReleased, this, [this] {
    const bool sameDrag = isEditingSlider_ && dragPhotoID_ == photoID();
    isEditingSlider_ = false;
    dragPhotoID_.reset();
    // A drag the selection ended belongs to the photo before: its release commits nothing here.
    if (!sameDrag) return;
    // Queued like the previews from sendDraftPreview. Called directly, the commit would overtake
    // previews still waiting, and an older draft would reach the model after the finished value.
    const auto snapshot = draft_;
    onMain(lifetime_, [this, snapshot] { commit(snapshot); });
  });
  sliders_.push_back(row);
}

// A double-click on a slider's title line sets that one setting to 0 and commits it; on a mixer
// row this touches only the chosen channel. Returning true consumes the event, also for a disabled
// section, where nothing is changed.
bool ShootingDevelopInspector::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (std::size_t i = 0; i < sliders_.size(); ++i) {
      const auto& row = sliders_[i];
      if (watched != row.titleLine && watched != row.title && watched != row.value) continue;
      if (!contents_[kSliders[i].section]->isEnabled()) return true;
      auto settings = draft_;
      field(settings, i) = 0;
      commit(settings);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The case numbers are the indices of kSliders, so table and switch must change together. Cases 8,
// 9 and the default depend on hslChannel_: the same index means another value after a chip is
// clicked. The reference points into the record passed in, so callers can read and write through
// it.
double& ShootingDevelopInspector::field(ShootingDevelopSettings& s, std::size_t slider) const {
  switch (slider) {
    case 0:
      return s.exposure;
    case 1:
      return s.contrast;
    case 2:
      return s.highlights;
    case 3:
      return s.shadows;
    case 4:
      return s.whites;
    case 5:
      return s.blacks;
    case 6:
      return s.vibrance;
    case 7:
      return s.saturation;
    case 8:
      return s.hsl[hslChannel_].hue;
    case 9:
      return s.hsl[hslChannel_].saturation;
    default:
      return s.hsl[hslChannel_].luminance;
  }
}

std::optional<std::string> ShootingDevelopInspector::photoID() const {
  return state_.selectedPhotoID();
}

void ShootingDevelopInspector::refresh(bool enabled, WhiteBalance whiteBalance) {
  enabled_ = enabled;
  whiteBalance_ = std::move(whiteBalance);
  const auto photo = photoID();
  auto* edits = state_.context.workspace() ? state_.context.workspace()->edits().get() : nullptr;
  // A first call or another photo loads everything anew. For the same photo, a stored record that
  // changed is taken over, but not during a drag, where it would overwrite the value being
  // dragged.
  if (!synced_ || photo != syncedPhotoID_) {
    // A new selection ends a drag of the photo before.
    isEditingSlider_ = false;
    syncFromService();
  } else if (photo && edits && !isEditingSlider_) {
    // The stored record changed by another road (an undo, a redo): the sliders follow it, so the next
    // drag does not bring the undone values back.
    auto stored = edits->storedDevelopSettings(*photo);
    // commit updates seenStored_ as well, so the panel's own change is not taken for one from
    // elsewhere. While the edits still hold a draft for this photo, draft_ is not replaced by the
    // stored record.
    if (stored != seenStored_) {
      seenStored_ = stored;
      if (!edits->developDraftSettings(*photo)) {
        draft_ = stored.value_or(ShootingDevelopSettings::identity());
      }
    }
  }

  auto* viewer = state_.context.workspace() ? state_.context.workspace()->viewer().get() : nullptr;
  const auto preview = viewer ? viewer->largePreview.value() : std::nullopt;
  const std::optional<std::uint64_t> previewID =
      preview && preview->bitmap ? std::optional(preview->bitmap->id()) : std::nullopt;
  // Comparing bitmap IDs keeps a refresh made for another reason from restarting the histogram.
  // When the preview is gone, a waiting computation is stopped.
  if (previewID != seenPreviewID_) {
    seenPreviewID_ = previewID;
    if (!previewID) {
      cancelHistogramWork();
    } else if (!isEditingSlider_) {
      scheduleHistogramRefresh();
    }
  }
  showDraft();
}

void ShootingDevelopInspector::syncFromService() {
  synced_ = true;
  const auto photo = photoID();
  syncedPhotoID_ = photo;
  auto* edits = state_.context.workspace() ? state_.context.workspace()->edits().get() : nullptr;
  if (photo && edits) {
    seenStored_ = edits->storedDevelopSettings(*photo);
    // An unfinished draft comes before the stored record, and identity is used when there is
    // neither. With a stored exposure of 1.0 and a draft of 1.5, the slider shows 1.5.
    draft_ = edits->developDraftSettings(*photo).value_or(
        seenStored_.value_or(ShootingDevelopSettings::identity()));
    scheduleHistogramRefresh();
  } else {
    seenStored_.reset();
    draft_ = ShootingDevelopSettings::identity();
    histogram_ = {};
    cancelHistogramWork();
    showHistogram();
  }
}

void ShootingDevelopInspector::commit(const ShootingDevelopSettings& settings) {
  // Normalized first, so that the controls and the edits get the same record. Clearing the drag
  // state means that a commit ends a drag, also when an automatic result arrives while a slider is
  // held. Without a photo only the controls follow.
  draft_ = settings.normalized();
  isEditingSlider_ = false;
  dragPhotoID_.reset();
  const auto photo = photoID();
  if (photo) {
    if (auto* edits = state_.context.workspace() ? state_.context.workspace()->edits().get() : nullptr) {
      // `false` marks a finished change, where sendDraftPreview passes `true`. The stored record
      // is read back after the update; otherwise the next refresh would see this commit as a
      // change from elsewhere.
      edits->updateDevelopSettings(*photo, draft_, false);
      seenStored_ = edits->storedDevelopSettings(*photo);
    }
  }
  showDraft();
}

void ShootingDevelopInspector::sendDraftPreview() {
  const auto photo = photoID();
  if (!photo) return;
  // A copy is queued, because draft_ can move on before its turn comes. The photo is compared
  // again at that point, so a preview queued before a change of selection is dropped.
  const auto snapshot = draft_;
  // Queued, so previews and the commit reach the model in the order the events came.
  onMain(lifetime_, [this, snapshot, photo = *photo] {
    if (photoID() != photo) return;
    if (auto* edits = state_.context.workspace() ? state_.context.workspace()->edits().get() : nullptr) {
      edits->updateDevelopSettings(photo, snapshot, true);
    }
  });
}

void ShootingDevelopInspector::showDraft() {
  // setValue emits valueChanged at once, and this flag makes the handler return. Without it an
  // exposure of 0.33 would be placed at round(6.6) = 7 and come back into the draft as 7 / 20 =
  // 0.35.
  showingDraft_ = true;
  for (std::size_t i = 0; i < sliders_.size(); ++i) {
    const double value = field(draft_, i);
    const auto position = static_cast<int>(std::lround(value * positionsPerUnit(i)));
    // The slider held in a drag is left where the pointer has it. The label below is still set
    // from the draft, whose value can lie between two slider positions.
    if (sliders_[i].slider->value() != position &&
        !(isEditingSlider_ && sliders_[i].slider->isSliderDown())) {
      sliders_[i].slider->setValue(position);
    }
    sliders_[i].value->setText(QString::fromStdString(formatted(kSliders[i].format, value)));
  }
  showingDraft_ = false;
  for (std::size_t i = 0; i < channelChips_.size(); ++i) {
    channelChips_[i]->setChecked(kShootingHSLChannels[i] == hslChannel_);
  }
  updateSections();
  updateAutoControls();
}

// Title, mark and enabled state are values computed now, so a change of the draft needs a new
// call, which updateSections makes. The callbacks read the panel when they run: a reset starts
// from the draft at the time of the click.
ShootingInspectorDisclosure::Fields ShootingDevelopInspector::sectionFields(std::size_t index) {
  const auto& spec = kSections[index];
  ShootingInspectorDisclosure::Fields fields;
  const auto flag = spec.expanded;
  fields.isExpanded = [this, flag] { return state_.sections.*flag; };
  fields.setExpanded = [this, flag](bool open) { state_.sections.*flag = open; };
  fields.title = L::text(spec.titleKey);
  if (spec.changed) {
    // Marks and resets follow the draft, not the stored record.
    const bool changed = spec.changed(draft_);
    fields.changed = changed;
    fields.resetHelp = L::text(spec.resetHelpKey);
    fields.resetDisabled = !(enabled_ && changed);
    fields.onReset = [this, reset = spec.reset] {
      auto settings = draft_;
      (settings.*reset)();
      commit(settings);
    };
  }
  return fields;
}

void ShootingDevelopInspector::updateSections() {
  // The histogram and automatic sections are left out, because they have no mark or reset that
  // follows the draft.
  for (const std::size_t index : {kLightSection, kColorSection, kMixerSection})
    sections_[index]->update(sectionFields(index));

  // kSections gives white balance no `changed` function, so its summary, mark and reset come from
  // the value handed to refresh. The reset callback is the caller's own and replaces the empty one
  // here.
  auto wb = sectionFields(2);
  wb.summary = whiteBalance_.summary;
  wb.changed = whiteBalance_.changed;
  wb.resetHelp = whiteBalance_.resetHelp;
  wb.resetDisabled = !(enabled_ && whiteBalance_.resetEnabled);
  wb.onReset = whiteBalance_.onReset;
  sections_[2]->update(std::move(wb));
  sections_[2]->setVisible(whiteBalance_.shows);

  // Starts at 2, so the histogram and its mode buttons stay usable when editing is disabled;
  // updateAutoControls switches the automatic controls. The null test is for the white balance
  // content, which is passed in from outside.
  for (std::size_t i = 2; i < contents_.size(); ++i) {
    if (contents_[i]) dimContent(contents_[i], enabled_);
  }
  resetAll_->setEnabled(enabled_ && !draft_.isIdentity());
}

QToolButton* ShootingDevelopInspector::channelChip(ShootingHSLChannel channel) const {
  for (std::size_t i = 0; i < kShootingHSLChannels.size(); ++i) {
    if (kShootingHSLChannels[i] == channel) return channelChips_[i];
  }
  return nullptr;
}

QPushButton* ShootingDevelopInspector::profileChip(ShootingDevelopAutoProfile profile) const {
  for (std::size_t i = 0; i < kShootingDevelopAutoProfiles.size(); ++i) {
    if (kShootingDevelopAutoProfiles[i] == profile) return profileChips_[i];
  }
  return nullptr;
}

QToolButton* ShootingDevelopInspector::histogramModeButton(HistogramMode mode) const {
  return modeButtons_[mode == HistogramMode::rgb ? 0 : 1];
}

QWidget* ShootingDevelopInspector::editingContent(int section) const {
  return section >= 0 && section < static_cast<int>(contents_.size())
             ? contents_[static_cast<std::size_t>(section)]
             : nullptr;
}

// ---- Histogram and automatic tone ----

void ShootingDevelopInspector::scheduleHistogramRefresh() {
  auto* viewer = state_.context.workspace() ? state_.context.workspace()->viewer().get() : nullptr;
  const auto preview = viewer ? viewer->largePreview.value() : std::nullopt;
  if (!photoID() || !preview || !preview->bitmap) {
    cancelHistogramWork();
    return;
  }
  // The new number makes a computation already running out of date. It is raised at the request
  // and not when the timer fires, so an older result cannot appear during the delay.
  ++histogramGeneration_;
  // A burst of previews (a slider's drafts settling) costs one computation.
  histogramTimer_->start();
}

void ShootingDevelopInspector::cancelHistogramWork() {
  // Stops only a computation that is still waiting. One already handed to the worker runs on, and
  // deliverHistogram decides about its result.
  histogramTimer_->stop();
}

void ShootingDevelopInspector::deliverHistogram(const ShootingDevelopHistogram& histogram,
                                                const std::string& photoID, std::int64_t generation) {
  // If request 7 is being computed and a new preview raises the number to 8, the result of 7 is
  // dropped here. The photo is compared too, since the selection can change before a new request
  // is made.
  if (this->photoID() != photoID || generation != histogramGeneration_) return;
  histogram_ = histogram;
  showHistogram();
}

void ShootingDevelopInspector::showHistogram() {
  histogramView_->setHistogram(histogram_, histogramMode_ == HistogramMode::luminance
                                               ? DevelopHistogramView::Mode::luminance
                                               : DevelopHistogramView::Mode::rgb);
  clips_->setFractions(histogram_.shadowClipFraction(), histogram_.highlightClipFraction());
  for (std::size_t i = 0; i < modeButtons_.size(); ++i) {
    // Index 0 is the RGB button. In luminance mode, i = 0 compares true with false and is
    // unchecked, while i = 1 compares false with false and is checked.
    if (modeButtons_[i]) modeButtons_[i]->setChecked((i == 0) == (histogramMode_ == HistogramMode::rgb));
  }
}

ShootingDevelopAutoProfile ShootingDevelopInspector::autoProfile() const {
  // A stored text that names no known profile falls back to the default one.
  return shootingDevelopAutoProfileFromRaw(Defaults::standard()->get(autoProfileKey))
      .value_or(kShootingDevelopAutoProfileDefault);
}

void ShootingDevelopInspector::setAutoProfile(ShootingDevelopAutoProfile profile) {
  Defaults::standard()->set(autoProfileKey, std::string(rawValue(profile)));
  updateAutoControls();
}

void ShootingDevelopInspector::updateAutoControls() {
  // A running computation also disables the controls, so neither a second run nor a change of
  // profile can be clicked before the result is in.
  const bool usable = enabled_ && photoID().has_value() && !autoOptimizeBusy_;
  const auto chosen = autoProfile();
  for (std::size_t i = 0; i < profileChips_.size(); ++i) {
    profileChips_[i]->setEnabled(usable);
    profileChips_[i]->setChecked(kShootingDevelopAutoProfiles[i] == chosen);
  }
  autoButton_->setEnabled(usable);
}

void ShootingDevelopInspector::runAutoOptimize() {
  const auto photo = photoID();
  if (!photo) return;
  auto* edits = state_.context.workspace() ? state_.context.workspace()->edits().get() : nullptr;
  if (!edits) return;
  // The photo before development: the automatic result must not depend on the sliders it replaces.
  const auto base = edits->developAnalysisBaseImage(photo);
  auto copy = ShootingDevelopRender::independentAnalysisImage(base, kAnalysisMaxEdge);
  // Nothing has been changed at this point. The busy flag is set only after the copy exists, so a
  // failure here does not leave the button disabled.
  if (!copy) return;
  const std::int64_t generation = ++autoOptimizeGeneration_;
  // Profile and draft are copied on the main thread, so the worker reads neither the defaults nor
  // the panel.
  const auto profile = autoProfile();
  const auto current = draft_;
  autoOptimizeBusy_ = true;
  updateAutoControls();
  DispatchQueue::global().async([copy = std::move(copy), profile, current, generation, photoText = *photo,
                                 receiver = lifetime_, self = this] {
    const auto histogram = ShootingDevelopRender::histogram(*copy, kAnalysisMaxEdge);
    const auto stats = ShootingDevelopRender::colorStats(*copy, kAnalysisMaxEdge);
    const auto settings = ShootingDevelopAutoTone::settings(histogram, stats, profile, current);
    onMain(receiver, [self, settings, photoText, generation] {
      self->deliverAutoTone(settings, photoText, generation);
    });
  });
}

void ShootingDevelopInspector::deliverAutoTone(const ShootingDevelopSettings& settings,
                                               const std::string& photo, std::int64_t generation) {
  // Cleared for a dropped result too, or the controls would stay disabled. commit updates them
  // through showDraft, so only the other branch has to call updateAutoControls itself.
  autoOptimizeBusy_ = false;
  if (generation == autoOptimizeGeneration_ && photoID() == photo) {
    commit(settings);
  } else {
    updateAutoControls();
  }
}

void ShootingDevelopInspector::hideEvent(QHideEvent* event) {
  // A computation still waiting for its delay is not started for a hidden panel.
  cancelHistogramWork();
  QWidget::hideEvent(event);
}

}  // namespace kelmora
