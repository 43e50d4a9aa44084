#include "qt/Icons.h"

#include <QFile>
#include <QString>

// Resources compiled into a static library must be registered by hand.
static void InitKestrunResources() { Q_INIT_RESOURCE(kestrun); }

namespace kestrun::qt {

void InitIconResources() {
  if (!QFile::exists(QStringLiteral(":/icons/app.svg"))) InitKestrunResources();
}

QIcon Icon(std::string_view name) {
  InitIconResources();
  const QString path = QStringLiteral(":/icons/") +
                       QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                       QStringLiteral(".svg");
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace kestrun::qt
