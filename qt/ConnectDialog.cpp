#include "qt/ConnectDialog.h"

#include <QLabel>

#include "broker/CDlgConnect.h"
#include "qt/QtWindowHost.h"

namespace kestrun::qt {
namespace {
constexpr int kWidth_px = 380;
}  // namespace

ConnectDialog::ConnectDialog(CDlgConnect& dialog, QWidget* parent) : DialogWidget(dialog, parent) {
  // The note is one long sentence: let it wrap instead of widening the box.
  for (QLabel* label : findChildren<QLabel*>()) {
    if (!label->text().startsWith(QStringLiteral("The Port number"))) continue;
    label->setWordWrap(true);
    label->setMinimumHeight(label->heightForWidth(kWidth_px - 40));
  }
  setMinimumWidth(kWidth_px);
}

void RegisterConnectDialog(QtWindowHost& host) {
  host.Register("CDlgConnect", [](Window& window) -> QWidget* {
    auto* dialog = dynamic_cast<CDlgConnect*>(&window);
    return dialog == nullptr ? nullptr : new ConnectDialog(*dialog);
  });
}

}  // namespace kestrun::qt
