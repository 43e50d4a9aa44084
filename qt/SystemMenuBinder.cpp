#include "qt/SystemMenuBinder.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace kestrun::qt {

SystemMenuBinder::SystemMenuBinder(SystemMenu& menu, QMenu* target, QObject* parent)
    : QObject(parent), menu_(&menu), target_(target), coalescer_([this] { Rebuild(); }, this) {
  token_ = menu.AddObserver([this] { coalescer_.MarkDirty(); });
  Rebuild();
}

SystemMenuBinder::~SystemMenuBinder() { Detach(); }

void SystemMenuBinder::Detach() {
  if (menu_ == nullptr) return;
  menu_->RemoveObserver(token_);
  menu_ = nullptr;
}

void SystemMenuBinder::Rebuild() {
  if (menu_ == nullptr || target_ == nullptr) return;
  target_->clear();
  for (const MenuEntry& entry : menu_->entries()) {
    if (entry.separator) {
      target_->addSeparator();
      continue;
    }
    QAction* action = target_->addAction(
        QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())));
    // Only a marked entry shows its mark; the others look like plain commands.
    action->setCheckable(entry.checked);
    action->setChecked(entry.checked);
    action->setEnabled(entry.enabled);
    action->setData(entry.id);
    const int id = entry.id;
    connect(action, &QAction::triggered, this, [this, id] {
      if (menu_ == nullptr) return;
      menu_->Invoke(id);
      coalescer_.MarkDirty();  // a refused toggle keeps its old mark
    });
  }
}

}  // namespace kestrun::qt
