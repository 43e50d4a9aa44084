#include "qt/QtBrowser.h"

#include <QDesktopServices>
#include <QUrl>

namespace kestrun::qt {

bool QtBrowser::Open(std::string_view url) {
  const QString text = QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())).trimmed();
  if (text.isEmpty()) return false;
  // A bare file path is a local document; anything with a scheme goes as it is.
  QUrl target = QUrl::fromUserInput(text);
  if (!target.isValid()) return false;
  return QDesktopServices::openUrl(target);
}

}  // namespace kestrun::qt
