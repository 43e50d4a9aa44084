#pragma once

#include <QIcon>
#include <string_view>

namespace kestrun::qt {

// Makes the program's own icons (res/icons/*.svg) available; call once
// before the first Icon().
void InitIconResources();

// One of the program's icons by its file name without ".svg" ("on", "info").
QIcon Icon(std::string_view name);

}  // namespace kestrun::qt
