#include "qt/ModelDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include <QMenu>
#include <QMenuBar>

#include "qt/ReportTableModel.h"
#include "qt/SystemMenuBinder.h"
#include "ui/SystemMenu.h"

namespace kestrun::qt {

ModelDialog::ModelDialog(DialogModel& model, QWidget* parent)
    : QDialog(parent),
      model_(model),
      binder_(model.controls(), this),
      caption_sync_([this] { SyncCaption(); }, this) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  token_ = model_.AddObserver([this] { caption_sync_.MarkDirty(); });
  SyncCaption();
}

ModelDialog::~ModelDialog() { Detach(); }

void ModelDialog::Detach() {
  if (detached_) return;
  detached_ = true;
  model_.RemoveObserver(token_);
  binder_.Detach();
  if (menu_binder_ != nullptr) menu_binder_->Detach();
  const auto models = findChildren<ReportTableModel*>();
  for (ReportTableModel* m : models) m->Detach();
}

QMenuBar* ModelDialog::MakeMenuBar() {
  auto* with_menu = dynamic_cast<HasSystemMenu*>(&model_);
  if (with_menu == nullptr || menu_binder_ != nullptr) return nullptr;
  auto* bar = new QMenuBar(this);
  QMenu* menu = bar->addMenu(tr("&Menu"));
  menu->setObjectName(QStringLiteral("systemMenu"));
  menu_binder_ = new SystemMenuBinder(with_menu->system_menu(), menu, this);
  return bar;
}

void ModelDialog::FlushPending() { FrameCoalescer::FlushAll(this); }

void ModelDialog::SyncCaption() {
  if (detached_) return;
  const std::string& caption = model_.caption();
  const QString title = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  if (windowTitle() != title) setWindowTitle(title);
  ModelChanged();
}

Rect ModelDialog::CoreGeometry() const { return Rect{pos().x(), pos().y(), width(), height()}; }

void ModelDialog::DefaultCommand() {
  if (detached_) return;
  ControlSet& controls = model_.controls();
  if (controls.Find(kOkId) != nullptr) {
    controls.Act({kOkId, ControlAction::Click});
  } else if (controls.on_event) {
    controls.on_event(ControlEvent{0, ControlAction::KeyEnter});
  }
}

void ModelDialog::CancelCommand() {
  if (detached_) return;
  ControlSet& controls = model_.controls();
  if (controls.Find(kCancelId) != nullptr) {
    controls.Act({kCancelId, ControlAction::Click});
    return;
  }
  if (controls.on_event) controls.on_event(ControlEvent{0, ControlAction::KeyEscape});
  // A modal box with no cancel button of its own still closes with Esc.
  if (isModal() && !model_.HasEnded()) model_.EndDialog(DialogResult::Cancel);
}

void ModelDialog::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        DefaultCommand();
        return;
      case Qt::Key_Escape:
        CancelCommand();
        return;
      default:
        break;
    }
  }
  QWidget::keyPressEvent(event);
}

void ModelDialog::closeEvent(QCloseEvent* event) {
  if (closing_by_host_ || detached_) {
    event->accept();
    return;
  }
  // The title-bar button is a command to the model, which decides.
  event->ignore();
  CancelCommand();
}

void ModelDialog::reject() { CancelCommand(); }
void ModelDialog::accept() { DefaultCommand(); }

void ModelDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  if (!detached_) GeometryChanged();
}

void ModelDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (!detached_) GeometryChanged();
}

}  // namespace kestrun::qt
