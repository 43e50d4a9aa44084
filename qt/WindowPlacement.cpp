#include "qt/WindowPlacement.h"

#include <algorithm>
#include <limits>

namespace kestrun::qt {

namespace {

std::vector<QPoint> Spots(const PlacementScene& scene) {
  const QRect& main = scene.main;
  std::vector<QPoint> spots{{main.right() + 1, main.top()}, {main.left(), main.bottom() + 1}};
  for (const std::vector<QRect>* rects : {&scene.keep_clear, &scene.others}) {
    for (const QRect& r : *rects) {
      spots.emplace_back(r.right() + 1, r.top());
      spots.emplace_back(r.left(), r.bottom() + 1);
    }
  }
  return spots;
}

bool ClearOf(const QRect& at, const std::vector<QRect>& rects) {
  return std::none_of(rects.begin(), rects.end(),
                      [&at](const QRect& r) { return r.intersects(at); });
}

long long Covered(const QRect& at, const std::vector<QRect>& rects) {
  long long area = 0;
  for (const QRect& r : rects) {
    const QRect common = r & at;
    area += static_cast<long long>(common.width()) * common.height();
  }
  return area;
}

// `at` moved the least distance that puts `size` on `room`.
QPoint Into(QPoint at, QSize size, const QRect& room) {
  const auto fit = [](int a, int extent, int low, int room_extent) {
    return extent >= room_extent ? low : std::clamp(a, low, low + room_extent - extent);
  };
  return {fit(at.x(), size.width(), room.left(), room.width()),
          fit(at.y(), size.height(), room.top(), room.height())};
}

}  // namespace

std::optional<QPoint> FreeSpot(QSize size, const PlacementScene& scene) {
  const std::vector<QPoint> spots = Spots(scene);
  const std::vector<QRect> whole_main{scene.main};
  for (int pass = 0; pass < 3; ++pass) {
    for (const QPoint& at : spots) {
      const QRect rect(at, size);
      if (!scene.room.contains(rect)) continue;
      const bool free = pass == 0   ? ClearOf(rect, whole_main) && ClearOf(rect, scene.others)
                        : pass == 1 ? ClearOf(rect, scene.keep_clear) && ClearOf(rect, scene.others)
                                    : ClearOf(rect, scene.keep_clear);
      if (free) return at;
    }
  }
  return std::nullopt;
}

QPoint BestSpot(QSize size, const PlacementScene& scene) {
  if (const std::optional<QPoint> free = FreeSpot(size, scene)) return *free;
  QPoint best = Into({scene.main.left(), scene.main.bottom() + 1}, size, scene.room);
  long long least = std::numeric_limits<long long>::max();
  for (const QPoint& spot : Spots(scene)) {
    const QPoint at = Into(spot, size, scene.room);
    const QRect rect(at, size);
    const long long covered = Covered(rect, scene.keep_clear) * 4 + Covered(rect, scene.others);
    if (covered < least) {
      least = covered;
      best = at;
    }
  }
  return best;
}

}  // namespace kestrun::qt
