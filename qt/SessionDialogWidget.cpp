#include "qt/SessionDialogWidget.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "qt/Icons.h"
#include "qt/ReportListView.h"
#include "ui/CDlgAbout.h"
#include "ui/CDlgSession.h"

namespace kestrun::qt {

SessionDialogWidget::SessionDialogWidget(CDlgSession& dlg, QWidget* parent)
    : ModelDialog(dlg, parent) {
  setWindowIcon(Icon("app"));
  auto* outer = new QVBoxLayout(this);
  if (QMenuBar* bar = MakeMenuBar()) outer->setMenuBar(bar);

  auto* top = new QHBoxLayout;
  QWidget* group_widget = binder().WidgetFor(CDlgSession::kSessionGroupId);
  auto* group = qobject_cast<QGroupBox*>(group_widget);
  if (group == nullptr) group = new QGroupBox(tr("Session"));
  group->setParent(this);
  auto* session = new QHBoxLayout(group);
  if (QWidget* number = binder().WidgetFor(CDlgSession::kSessionNumberId)) {
    if (QLabel* label = binder().LabelFor(CDlgSession::kSessionNumberId);
        label != nullptr && !label->text().isEmpty()) {
      session->addWidget(label);
    }
    number->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    session->addWidget(number);
  }
  top->addWidget(group);
  auto* accounts_box = new QVBoxLayout;
  // The dialog's caption names the accounts box.
  if (QLabel* label = binder().LabelFor(CDlgSession::kAccountsId);
      label != nullptr && !label->text().isEmpty()) {
    accounts_box->addWidget(label);
  }
  accounts_box->addStretch(1);
  if (QWidget* accounts = binder().WidgetFor(CDlgSession::kAccountsId))
    accounts_box->addWidget(accounts);
  accounts_box->addStretch(1);  // level with the session number
  top->addLayout(accounts_box);
  top->addStretch(1);
  auto* buttons = new QVBoxLayout;
  for (int id : {CDlgSession::kProceedId, CDlgSession::kCloseId, CDlgSession::kTimeSyncId}) {
    if (QWidget* b = binder().WidgetFor(id)) buttons->addWidget(b);
  }
  if (auto* proceed = qobject_cast<QPushButton*>(binder().WidgetFor(CDlgSession::kProceedId)))
    proceed->setDefault(true);
  top->addLayout(buttons);
  outer->addLayout(top);

  if (auto* note = qobject_cast<QLabel*>(binder().WidgetFor(CDlgSession::kNoteId))) {
    note->setWordWrap(true);
    outer->addWidget(note);
  }
  if (auto* list = qobject_cast<ReportListView*>(binder().WidgetFor(CDlgSession::kStatusListId))) {
    list->horizontalHeader()->setStretchLastSection(true);
    list->FitRows(4);
    outer->addWidget(list);
  }
  // Whatever else the dialog holds.
  for (const Control& c : dlg.controls().all()) {
    QWidget* w = binder().WidgetFor(c.id);
    if (w == nullptr || w->parent() != nullptr) continue;
    if (QLabel* label = binder().LabelFor(c.id)) outer->addWidget(label);
    outer->addWidget(w);
  }
  setMinimumWidth(fontMetrics().horizontalAdvance(QString(60, QLatin1Char('n'))));
  binder().SyncNow();
}

AboutWidget::AboutWidget(DialogModel& about, QWidget* parent) : ModelDialog(about, parent) {
  setWindowIcon(Icon("app"));
  auto* outer = new QHBoxLayout(this);
  auto* picture = new QLabel(this);
  const int icon_px = 3 * fontMetrics().height();
  picture->setPixmap(Icon("app").pixmap(icon_px, icon_px));
  outer->addWidget(picture, 0, Qt::AlignTop);
  auto* text_box = new QVBoxLayout;
  for (const Control& c : about.controls().all()) {
    if (c.id == CDlgAbout::kOkId) continue;
    if (QWidget* w = binder().WidgetFor(c.id)) text_box->addWidget(w);
  }
  text_box->addStretch(1);
  outer->addLayout(text_box, 1);
  if (auto* ok = qobject_cast<QPushButton*>(binder().WidgetFor(CDlgAbout::kOkId))) {
    ok->setIcon(Icon("home"));
    ok->setIconSize(QSize(icon_px / 2 + 8, icon_px / 2 + 8));
    ok->setDefault(true);
    outer->addWidget(ok, 0, Qt::AlignTop);
  }
  outer->setSizeConstraint(QLayout::SetFixedSize);
  binder().SyncNow();
}

}  // namespace kestrun::qt
