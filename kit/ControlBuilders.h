#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "kit/Controls.h"

// Short builders for a window's controls, so a window's table of controls
// reads as one line per control.
namespace kestrun::controls {

inline Control Make(int id, ControlKind kind, std::string_view caption = {},
                    std::string_view tooltip = {}) {
  Control c;
  c.id = id;
  c.kind = kind;
  c.caption = std::string(caption);
  c.tooltip = std::string(tooltip);
  return c;
}

inline Control Button(int id, std::string_view caption, std::string_view tooltip = {}) {
  return Make(id, ControlKind::Button, caption, tooltip);
}

inline Control List(int id, ReportList& list, std::string_view caption = {}) {
  Control c = Make(id, ControlKind::List, caption);
  c.list = &list;
  return c;
}

}  // namespace kestrun::controls
