#pragma once

#include "qt/ModelDialog.h"

class QVBoxLayout;

namespace kestrun::qt {

// The widget of any core dialog that has no hand-made layout: its controls in
// the order the model holds them, a captioned group framing the controls that
// follow it, runs of buttons side by side, labels beside their fields, and
// OK / Cancel in a row at the bottom.
class DialogWidget : public ModelDialog {
  Q_OBJECT
 public:
  explicit DialogWidget(DialogModel& model, QWidget* parent = nullptr);

  // Beyond this many controls the groups are laid out in two columns.
  static constexpr int kControlsPerColumn = 16;

 private:
  void Build();
  void RebuildIfNeeded();

  QVBoxLayout* outer_ = nullptr;
  QWidget* body_ = nullptr;
};

}  // namespace kestrun::qt
