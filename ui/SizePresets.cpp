#include "ui/SizePresets.h"

#include "kit/Format.h"
#include "status/StatusReporter.h"
#include "trading/OrderEntry.h"
#include "trading/TradingContext.h"

namespace kestrun {

SizePresets::SizePresets(ControlSet& controls, StatusReporter& status, Seams seams)
    : controls_(controls), status_(status), seams_(std::move(seams)) {}

std::string SizePresets::KeptText(int index, int size) {
  return Format("Order size preset %i is now %i", index + 1, size);
}

std::string SizePresets::Tooltip(int size) {
  return Format("Order Size %i (right click: keep the typed size here)", size);
}

void SizePresets::Show(int index) {
  const int id = kButtonIds[static_cast<std::size_t>(index)];
  const int size = sizes_[static_cast<std::size_t>(index)];
  controls_.SetCaption(id, Format("%i", size));
  controls_.SetVisible(id, size > 0);
  if (Control* button = controls_.Find(id)) button->tooltip = Tooltip(size);
}

void SizePresets::Load(const std::array<int, 3>& sizes) {
  for (int i = 0; i < 3; ++i) {
    sizes_[static_cast<std::size_t>(i)] =
        sizes[static_cast<std::size_t>(i)] > 0 ? sizes[static_cast<std::size_t>(i)] : 0;
    Show(i);
  }
}

bool SizePresets::OnControlEvent(const ControlEvent& e) {
  int index = -1;
  for (int i = 0; i < 3; ++i) {
    if (kButtonIds[static_cast<std::size_t>(i)] == e.id) index = i;
  }
  if (index < 0) return false;
  if (e.action == ControlAction::Click) {
    const int size = sizes_[static_cast<std::size_t>(index)];
    if (size <= 0) return true;
    // As a typed size: refused while any account holds a position.
    if (seams_.in_position && seams_.in_position()) {
      status_.AddStatusLine(OrderEntry::kSizeInPosition, StatusKind::Notice);
      return true;
    }
    if (seams_.type_size) seams_.type_size(size);
    return true;
  }
  if (e.action == ControlAction::RightClick) {
    const int typed = seams_.typed_size ? LeadingInt(seams_.typed_size()) : 0;
    if (typed < 1) {
      status_.AddStatusLine(kNoSizeTyped, StatusKind::Notice);
      return true;
    }
    sizes_[static_cast<std::size_t>(index)] = typed;
    Show(index);
    if (seams_.store && !seams_.store(index, typed)) {
      status_.AddStatusLine(kStoreFailed, StatusKind::Notice);
      return true;
    }
    status_.AddStatusLine(KeptText(index, typed), StatusKind::Info);
    return true;
  }
  return true;
}

}  // namespace kestrun
