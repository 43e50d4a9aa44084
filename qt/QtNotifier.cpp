/*
 * Shows desktop notifications by a route picked once, in the constructor: the session bus if a
 * notification service is running, else a tray icon, else nothing. Notify only follows that choice
 * and does not look for a service again.
 */
#include "qt/QtNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace kestrun::qt {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// How long the desktop shows a message; a critical one stays until read.
constexpr int kShown_ms = 8000;

// The size is passed along because a string_view need not end in a zero byte.
QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QtNotifier::QtNotifier(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // A failed query yields false from value(), so it leads to the tray like an absent service.
  if (bus.isConnected() && bus.interface() != nullptr &&
      bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value()) {
    route_ = Route::Bus;
    return;
  }
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = std::make_unique<QSystemTrayIcon>(QGuiApplication::windowIcon());
    tray_->show();
    route_ = Route::Tray;
  }
}

// Defined here because the header only declares QSystemTrayIcon, and unique_ptr needs the whole
// type to delete it.
QtNotifier::~QtNotifier() = default;

void QtNotifier::Notify(std::string_view title, std::string_view body,
                        NotificationUrgency urgency) {
  const bool critical = urgency == NotificationUrgency::Critical;
  if (route_ == Route::Bus) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    QVariantMap hints;
    // 1 normal, 2 critical.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(critical ? 2 : 1));
    // Order and types must match the service's Notify method: the unsigned 0 replaces no earlier
    // message, the empty list offers no actions, and a timeout of 0 means the message does not
    // expire.
    call << QStringLiteral("Kestrun") << 0u << QStringLiteral("kestrun") << FromView(title)
         << FromView(body) << QStringList() << hints << (critical ? 0 : kShown_ms);
    QDBusConnection::sessionBus().send(call);
    return;
  }
  if (route_ == Route::Tray && tray_) {
    tray_->showMessage(FromView(title), FromView(body),
                       critical ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information,
                       kShown_ms);
  }
}

}  // namespace kestrun::qt
