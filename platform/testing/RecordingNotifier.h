#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Notifier.h"

namespace kestrun::testing {

// Keeps every notification, for tests to read.
class RecordingNotifier final : public Notifier {
 public:
  struct Shown {
    std::string title;
    std::string body;
    NotificationUrgency urgency = NotificationUrgency::Normal;
  };
  void Notify(std::string_view title, std::string_view body, NotificationUrgency urgency) override {
    shown.push_back(Shown{std::string(title), std::string(body), urgency});
  }
  std::vector<Shown> shown;
};

}  // namespace kestrun::testing
