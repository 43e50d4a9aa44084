#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

namespace kestrun::qt {

// Where a window opens beside the main window, in screen coordinates, its
// frame included (a window manager's caption and borders are part of what
// must be on the screen).
struct PlacementScene {
  QRect room;                     // the usable area of the main window's screen
  QRect main;                     // the main window at its largest, frame included
  std::vector<QRect> keep_clear;  // what the trader works with in the main window
  std::vector<QRect> others;      // the other windows shown beside it
};

// The first place, in the order a trader looks (right of the main window,
// below it, beside its lists, beside the windows already open), where a
// window of `size` is wholly on the screen and covers, at best, nothing of
// the main window nor the others; else nothing of what the trader works
// with nor the others; else nothing of what the trader works with.
std::optional<QPoint> FreeSpot(QSize size, const PlacementScene& scene);

// FreeSpot, or where the window covers least of what the trader works with
// when no place is free of it (a screen too small for both).
QPoint BestSpot(QSize size, const PlacementScene& scene);

}  // namespace kestrun::qt
