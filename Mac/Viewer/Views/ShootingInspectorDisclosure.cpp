/*
 * Draws a collapsible section: a header row with chevron, title, summary, change dot and reset
 * button above a content widget. The section does not store whether it is open; it asks and sets
 * that through the callbacks in its fields. Construction, update() and a click on the header all
 * end in refresh(), which derives every visible part from the fields.
 */
#include "Mac/Viewer/Views/ShootingInspectorDisclosure.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"

namespace kelmora {

namespace {
QString q(const std::string& text) {
  return QString::fromStdString(text);
}
}  // namespace

// `content` may be null, which leaves a section with a header alone. refresh() comes last because
// it writes to the child widgets created before it.
ShootingInspectorDisclosure::ShootingInspectorDisclosure(Fields fields, QWidget* content, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)), content_(content) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  header_ = new QWidget(this);
  header_->setMinimumHeight(22);
  header_->setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  chevron_ = new QLabel(header_);
  chevron_->setFixedWidth(12);
  row->addWidget(chevron_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  title_ = new QLabel(header_);
  title_->setWordWrap(true);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  summary_ = new QLabel(header_);
  summary_->setWordWrap(true);
  summary_->setForegroundRole(QPalette::PlaceholderText);
  // Summaries can quote user data (white-balance values only today), never markup.
  title_->setTextFormat(Qt::PlainText);
  summary_->setTextFormat(Qt::PlainText);
  texts->addWidget(title_);
  texts->addWidget(summary_);
  row->addLayout(texts, 1);
  dot_ = new QLabel(QStringLiteral("\u25CF"), header_);
  dot_->setStyleSheet(QStringLiteral("color: palette(highlight); font-size: 7px;"));
  row->addWidget(dot_);
  reset_ = new QToolButton(header_);
  reset_->setAutoRaise(true);
  reset_->setFixedSize(22, 22);
  reset_->setText(QStringLiteral("\u21BA"));
  // The callback is looked up at the click, so after update() the button runs the new one without
  // being connected again.
  connect(reset_, &QToolButton::clicked, this, [this] {
    if (fields_.onReset) fields_.onReset();
  });
  row->addWidget(reset_);
  layout->addWidget(header_);
  if (content_) {
    // setParent() hides a widget, even one that was visible before. The refresh() below shows it
    // again if the section is open.
    content_->setParent(this);
    layout->addWidget(content_);
  }
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  layout->addWidget(divider);
  refresh();
}

// Replaces all fields, callbacks included; one left empty in the new set is gone. The open state
// survives as long as the new callbacks lead to the same stored value.
void ShootingInspectorDisclosure::update(Fields fields) {
  fields_ = std::move(fields);
  refresh();
}

// A section without the callback counts as collapsed.
bool ShootingInspectorDisclosure::isExpanded() const {
  return fields_.isExpanded && fields_.isExpanded();
}

void ShootingInspectorDisclosure::mousePressEvent(QMouseEvent* event) {
  // The whole header row toggles, not only its chevron and title.
  if (event->button() == Qt::LeftButton && header_->geometry().contains(event->position().toPoint())) {
    // Without a setter the state stays as it is, and the press is still accepted.
    if (fields_.setExpanded) fields_.setExpanded(!isExpanded());
    refresh();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

// Joins the state, the changed mark and the summary with commas. A collapsed, changed section with
// the summary "5500 K" gives three parts; once open it gives two, since the content itself can
// then be read.
QString ShootingInspectorDisclosure::accessibilityValue() const {
  QStringList parts;
  parts << q(L::text(isExpanded() ? "shooting.inspector.disclosure.expanded"
                                  : "shooting.inspector.disclosure.collapsed"));
  if (fields_.changed) parts << q(L::text("shooting.inspector.disclosure.changed"));
  if (!isExpanded() && fields_.summary && !fields_.summary->empty()) parts << q(*fields_.summary);
  return parts.join(QStringLiteral(", "));
}

void ShootingInspectorDisclosure::refresh() {
  const bool open = isExpanded();
  chevron_->setText(open ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8"));
  title_->setText(q(fields_.title));
  // The summary stands in for the hidden content, so it shows only while collapsed and not empty.
  const bool showsSummary = !open && fields_.summary && !fields_.summary->empty();
  summary_->setText(showsSummary ? q(*fields_.summary) : QString());
  summary_->setVisible(showsSummary);
  dot_->setVisible(fields_.changed);
  // Needs both a callback and a help text, because the button's symbol alone has no readable name.
  // resetDisabled greys the button out but leaves it in place.
  reset_->setVisible(fields_.onReset && fields_.resetHelp);
  reset_->setEnabled(!fields_.resetDisabled);
  reset_->setToolTip(fields_.resetHelp ? plainToolTip(q(*fields_.resetHelp)) : QString());
  reset_->setAccessibleName(fields_.resetHelp ? q(*fields_.resetHelp) : QString());
  if (content_) content_->setVisible(open);
  header_->setAccessibleName(q(fields_.title));
  // Set on each refresh, so that the spoken state follows the chevron.
  header_->setAccessibleDescription(accessibilityValue());
}

}  // namespace kelmora
