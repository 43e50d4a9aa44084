#pragma once

#include <QObject>
#include <memory>

#include "platform/Notifier.h"

class QSystemTrayIcon;

namespace kestrun::qt {

// Desktop notifications through the freedesktop notification service on the
// session bus; where no such service runs, a tray icon's message where the
// desktop has a tray; otherwise none. A notification never waits for the
// desktop's answer.
class QtNotifier final : public QObject, public Notifier {
  Q_OBJECT
 public:
  explicit QtNotifier(QObject* parent = nullptr);
  ~QtNotifier() override;

  void Notify(std::string_view title, std::string_view body, NotificationUrgency urgency) override;

  enum class Route { Bus, Tray, None };
  Route route() const { return route_; }

 private:
  Route route_ = Route::None;
  std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace kestrun::qt
