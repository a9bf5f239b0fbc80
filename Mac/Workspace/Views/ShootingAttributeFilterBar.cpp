#include "Mac/Workspace/Views/ShootingAttributeFilterBar.hpp"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

#include "Mac/Foundation/L.hpp"
#include "Mac/Workspace/Views/ShootingCompactFieldChrome.hpp"
#include "Mac/Workspace/Views/ShootingSessionMenu.hpp"

namespace kelmora {

ShootingAttributeFilterBar::ShootingAttributeFilterBar(
    std::vector<LiveShootingAttribute> catalog, LiveShootingAttributeBrowseFilter filter, Options options,
    std::function<void(const LiveShootingAttributeBrowseFilter&)> onChange, QWidget* parent)
    : QWidget(parent),
      catalog_(std::move(catalog)),
      filter_(std::move(filter)),
      options_(std::move(options)),
      onChange_(std::move(onChange)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  rebuild();
}

void ShootingAttributeFilterBar::setCatalog(std::vector<LiveShootingAttribute> catalog) {
  if (catalog == catalog_) return;
  catalog_ = std::move(catalog);
  rebuild();
}

void ShootingAttributeFilterBar::setFilter(LiveShootingAttributeBrowseFilter filter) {
  if (filter == filter_) return;
  filter_ = std::move(filter);
  rebuild();
}

void ShootingAttributeFilterBar::choose(const UUID& attributeID,
                                        std::optional<LiveShootingAttributeFilterChoice> choice) {
  LiveShootingAttributeBrowseFilter next = filter_;
  if (choice) {
    next.toggle(attributeID, *choice);
  } else {
    next.set(attributeID, LiveShootingAttributeBrowseFilter::Choices{});
  }
  if (onChange_) onChange_(next);
}

void ShootingAttributeFilterBar::rebuild() {
  auto* row = static_cast<QHBoxLayout*>(layout());
  // A choice rebuilds the bar from inside the menu's own signal: the old fields go once it returns.
  auto retire = [row](QWidget* widget) {
    row->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
  };
  for (auto* field : fields_) retire(field);
  for (auto* extra : extras_) retire(extra);
  fields_.clear();
  extras_.clear();
  for (const auto& attribute : catalog_) {
    const auto chosen = filter_.choices(attribute.attributeID);
    QString value = QString::fromStdString(L::text("shooting.review.filter.all"));
    if (!chosen.empty()) {
      const auto& first = *chosen.begin();
      if (first.isUnassigned()) {
        value = QString::fromStdString(L::text("shooting.live.unassigned"));
      } else if (const auto* entry = attribute.value(*first.valueID)) {
        value = QString::fromStdString(entry->displayName);
      }
    }
    auto* field = new ShootingCompactFieldChrome(QString::fromStdString(attribute.displayName), value,
                                                 !chosen.empty(), true, this);
    auto* menu = new QMenu(field);
    const UUID attributeID = attribute.attributeID;
    QAction* any = menu->addAction(QString::fromStdString(L::text("shooting.review.filter.all")));
    any->setCheckable(true);
    any->setChecked(chosen.empty());
    connect(any, &QAction::triggered, this, [this, attributeID] { choose(attributeID, std::nullopt); });
    menu->addSeparator();
    auto addChoice = [&](const QString& title, LiveShootingAttributeFilterChoice choice) {
      QAction* action = menu->addAction(title);
      action->setCheckable(true);
      action->setChecked(chosen.contains(choice));
      connect(action, &QAction::triggered, this,
              [this, attributeID, choice] { choose(attributeID, choice); });
    };
    addChoice(QString::fromStdString(L::text("shooting.live.unassigned")),
              LiveShootingAttributeFilterChoice::unassigned());
    for (const auto& entry : attribute.values) {
      addChoice(shootingMenuItemText(entry.displayName),
                LiveShootingAttributeFilterChoice::value(entry.valueID));
    }
    field->setMenu(menu);
    row->addWidget(field);
    fields_.push_back(field);
  }
  if (options_.showsReset && filter_.isActive()) {
    auto* reset = new QPushButton(QString::fromStdString(L::text("shooting.filter.reset")), this);
    connect(reset, &QPushButton::clicked, this, [this] {
      if (onChange_) onChange_(LiveShootingAttributeBrowseFilter::none());
    });
    row->addWidget(reset);
    extras_.push_back(reset);
  }
  if (options_.showsEditButton && options_.onEdit) {
    auto* edit = new QPushButton(QString::fromStdString(L::text("shooting.filter.edit")), this);
    connect(edit, &QPushButton::clicked, this, [this] { options_.onEdit(); });
    row->addWidget(edit);
    extras_.push_back(edit);
  }
}

}  // namespace kelmora
