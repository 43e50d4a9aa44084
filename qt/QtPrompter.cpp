#include "qt/QtPrompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace kestrun::qt {

namespace {

QString ToQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QMessageBox::Icon ToQtIcon(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::None:
      return QMessageBox::NoIcon;
    case PromptIcon::Information:
      return QMessageBox::Information;
    case PromptIcon::Warning:
      return QMessageBox::Warning;
    case PromptIcon::Error:
      return QMessageBox::Critical;
    case PromptIcon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQtButtons(PromptButtons buttons) {
  switch (buttons) {
    case PromptButtons::Ok:
      return QMessageBox::Ok;
    case PromptButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case PromptButtons::RetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

// What closing the box without a button means: its cancel answer, or the
// only answer a box with one button has.
PromptAnswer EscapeAnswer(PromptButtons buttons) {
  switch (buttons) {
    case PromptButtons::Ok:
      return PromptAnswer::Ok;
    case PromptButtons::YesNo:
      return PromptAnswer::No;
    default:
      return PromptAnswer::Cancel;
  }
}

}  // namespace

PromptAnswer QtPrompter::Ask(std::string_view text, std::string_view caption, PromptButtons buttons,
                             PromptIcon icon) {
  // Over the window the trader is using, when one is up; the box lives on the
  // heap, as that window may be destroyed while the box is open.
  QWidget* over = owner ? owner() : nullptr;
  const bool modal_to_owner = over != nullptr;
  if (over == nullptr) over = QApplication::activeModalWidget();
  if (over == nullptr) over = QApplication::activeWindow();
  if (over != nullptr && !over->isVisible()) over = nullptr;
  QPointer<QMessageBox> box = new QMessageBox(ToQtIcon(icon), ToQString(caption), ToQString(text),
                                              ToQtButtons(buttons), over);
  if (modal_to_owner) box->setWindowModality(Qt::WindowModal);
  // A question asked in the caption ("TWS1: Clear all order ids stored in
  // Registry?") is shown in the box as well: window managers cut a long title,
  // and the trader must read what Yes does before pressing it.
  const bool asks = buttons == PromptButtons::YesNo || buttons == PromptButtons::YesNoCancel;
  if (asks && !caption.empty() && caption.back() == '?')
    box->setInformativeText(ToQString(caption));
  // Over the windows that stay on top too: a question must be seen.
  box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (buttons == PromptButtons::YesNo || buttons == PromptButtons::YesNoCancel) {
    box->setDefaultButton(QMessageBox::No);
  }
  if (buttons == PromptButtons::YesNo) box->setEscapeButton(QMessageBox::No);
  const int result = box->exec();
  if (box.isNull()) return EscapeAnswer(buttons);
  delete box.data();
  switch (result) {
    case QMessageBox::Ok:
      return PromptAnswer::Ok;
    case QMessageBox::Cancel:
      return PromptAnswer::Cancel;
    case QMessageBox::Yes:
      return PromptAnswer::Yes;
    case QMessageBox::No:
      return PromptAnswer::No;
    case QMessageBox::Retry:
      return PromptAnswer::Retry;
    default:
      return EscapeAnswer(buttons);
  }
}

}  // namespace kestrun::qt
