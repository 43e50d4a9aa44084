// Where the windows beside the main one open, frame included, on the two
// screens a trader most often has: the main window's working parts and the
// windows already open stay uncovered, and every window is wholly on the
// screen (its caption too, under a window manager that adds one).

#include <gtest/gtest.h>

#include "qt/WindowPlacement.h"

namespace kestrun::qt {
namespace {

// The main window as a window manager with a 20-pixel caption and 1-pixel
// borders frames it at the screen's top left: 861 x 353 collapsed, 531 at
// its largest; its buttons, order boxes and lists.
PlacementScene MainWindowAtTopLeft(QRect room) {
  PlacementScene scene;
  scene.room = room;
  scene.main = QRect(0, 0, 861, 531);
  scene.keep_clear = {QRect(0, 0, 861, 40),      // caption and menu
                      QRect(8, 40, 847, 30),     // the button row
                      QRect(8, 70, 756, 102),    // order buttons, quotes, boxes, modes
                      QRect(8, 180, 704, 166)};  // the orders and status lists
  return scene;
}

bool CoversAny(const QRect& at, const std::vector<QRect>& rects) {
  for (const QRect& r : rects) {
    if (r.intersects(at)) return true;
  }
  return false;
}

TEST(WindowPlacement, TheWindowsOfADayOpenBesideTheMainWindowAndOverNoneOfItsLists) {
  struct Screen {
    QRect room;
    bool room_for_all;  // every window fits clear of the whole main window
  };
  // Frames included: status, ladder, entry prices, exit prices, depth.
  const QSize sizes[] = {{604, 257}, {523, 605}, {670, 122}, {667, 178}, {560, 330}};
  for (const Screen& screen :
       {Screen{QRect(0, 0, 1600, 1000), true}, Screen{QRect(0, 0, 1280, 800), false}}) {
    SCOPED_TRACE(screen.room.width());
    PlacementScene scene = MainWindowAtTopLeft(screen.room);
    int clear_of_main = 0;
    for (const QSize& size : sizes) {
      SCOPED_TRACE(size.width());
      const QPoint at = BestSpot(size, scene);
      const QRect rect(at, size);
      EXPECT_TRUE(screen.room.contains(rect)) << at.x() << "," << at.y();
      EXPECT_FALSE(CoversAny(rect, scene.keep_clear)) << at.x() << "," << at.y();
      // The status and ladder windows always fit clear of each other.
      if (scene.others.size() < 2) {
        EXPECT_FALSE(CoversAny(rect, scene.others));
      }
      if (!rect.intersects(scene.main)) ++clear_of_main;
      scene.others.push_back(rect);
    }
    if (screen.room_for_all) {
      EXPECT_EQ(clear_of_main, 5);
    }
  }
}

TEST(WindowPlacement, TheEntryWindowReopensBesideTheLadderNotOverIt) {
  PlacementScene scene = MainWindowAtTopLeft(QRect(0, 0, 1280, 800));
  scene.others = {QRect(0, 529, 604, 257), QRect(712, 180, 523, 605)};
  const QRect entry(BestSpot({670, 122}, scene), QSize(670, 122));
  EXPECT_FALSE(entry.intersects(scene.others[1]));
  EXPECT_FALSE(CoversAny(entry, scene.keep_clear));
}

TEST(WindowPlacement, AScreenTooSmallForBothCoversTheLeastOfTheMainWindow) {
  PlacementScene scene = MainWindowAtTopLeft(QRect(0, 0, 800, 800));
  const QSize ladder(523, 605);
  EXPECT_FALSE(FreeSpot(ladder, scene));
  const QRect at(BestSpot(ladder, scene), ladder);
  EXPECT_TRUE(scene.room.contains(at));
  // Below the lists' top rows, never over the buttons.
  EXPECT_FALSE(at.intersects(scene.keep_clear[1]));
  EXPECT_FALSE(at.intersects(scene.keep_clear[2]));
}

}  // namespace
}  // namespace kestrun::qt
