#pragma once

#include <string>
#include <utility>

#include "kit/Controls.h"

// Short builders for a window's controls, so a window's table of controls
// reads as one line per control.
namespace kestrun::controls {

inline Control Make(int id, ControlKind kind, std::string caption = {}, std::string tooltip = {}) {
  Control c;
  c.id = id;
  c.kind = kind;
  c.caption = std::move(caption);
  c.tooltip = std::move(tooltip);
  return c;
}

inline Control Button(int id, std::string caption, std::string tooltip = {}) {
  return Make(id, ControlKind::Button, std::move(caption), std::move(tooltip));
}

inline Control List(int id, ReportList& list, std::string caption = {}) {
  Control c = Make(id, ControlKind::List, std::move(caption));
  c.list = &list;
  return c;
}

}  // namespace kestrun::controls
