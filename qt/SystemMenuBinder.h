#pragma once

#include <QObject>

#include "qt/FrameCoalescer.h"
#include "ui/SystemMenu.h"

class QMenu;

namespace kestrun::qt {

// A QMenu that shows a core window's system menu: its entries in order, the
// separators and the check marks. Choosing an entry calls SystemMenu::Invoke;
// what it does (and whether the mark moves) is the core window's affair.
class SystemMenuBinder : public QObject {
  Q_OBJECT
 public:
  SystemMenuBinder(SystemMenu& menu, QMenu* target, QObject* parent);
  ~SystemMenuBinder() override;

  void Detach();
  void Flush() { coalescer_.Flush(); }

 private:
  void Rebuild();

  SystemMenu* menu_ = nullptr;
  QMenu* target_ = nullptr;
  Observable::Token token_ = 0;
  FrameCoalescer coalescer_;
};

}  // namespace kestrun::qt
