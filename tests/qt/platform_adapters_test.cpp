#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <cstdlib>

#include "qt/QtNotifier.h"
#include "qt/QtPrompter.h"
#include "qt/QtSpeaker.h"
#include "tests/qt/QtTestApp.h"

namespace kestrun::qt {
namespace {

using kestrun::testing::TestApplication;

// Presses the button with `text` on the message box once it is up.
void PressWhenShown(const QString& text) {
  QTimer::singleShot(0, [text] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr || !box->isVisible()) continue;
      for (QAbstractButton* b : box->buttons()) {
        if (b->text().remove(QLatin1Char('&')) == text) {
          b->click();
          return;
        }
      }
      box->reject();  // not found: fail visibly rather than hang
    }
  });
}

TEST(QtPrompterTest, ButtonsAndAnswersMap) {
  TestApplication();
  QtPrompter prompter;
  struct Case {
    PromptButtons buttons;
    const char* press;
    PromptAnswer answer;
  };
  const Case cases[] = {
      {PromptButtons::Ok, "OK", PromptAnswer::Ok},
      {PromptButtons::YesNo, "No", PromptAnswer::No},
      {PromptButtons::YesNo, "Yes", PromptAnswer::Yes},
      {PromptButtons::OkCancel, "Cancel", PromptAnswer::Cancel},
      {PromptButtons::YesNoCancel, "Cancel", PromptAnswer::Cancel},
      {PromptButtons::RetryCancel, "Retry", PromptAnswer::Retry},
  };
  for (const Case& c : cases) {
    PressWhenShown(QString::fromLatin1(c.press));
    EXPECT_EQ(prompter.Ask("Leaving program with open positions... Continue?", "Caution!",
                           c.buttons, PromptIcon::Warning),
              c.answer)
        << c.press;
  }
}

// A question asked in the caption is in the box too, where no window
// manager cuts it.
TEST(QtPrompterTest, AQuestionInTheCaptionIsShownInTheBox) {
  TestApplication();
  QtPrompter prompter;
  struct Case {
    const char* caption;
    PromptButtons buttons;
    const char* shown;
  };
  const Case cases[] = {
      {"TWS1: Clear all order ids stored in Registry?", PromptButtons::YesNo,
       "TWS1: Clear all order ids stored in Registry?"},
      {"Caution!", PromptButtons::YesNo, ""},
      {"Really?", PromptButtons::Ok, ""},
  };
  for (const Case& c : cases) {
    QString informative = QStringLiteral("not shown");
    QTimer::singleShot(0, [&informative] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr || !box->isVisible()) continue;
        informative = box->informativeText();
        box->reject();
      }
    });
    prompter.Ask("TWS1 Orders Ids found in Registry", c.caption, c.buttons, PromptIcon::Question);
    EXPECT_EQ(informative.toStdString(), c.shown) << c.caption;
  }
}

TEST(QtPrompterTest, EnterAloneNeverAnswersYes) {
  TestApplication();
  QtPrompter prompter;
  struct Case {
    PromptButtons buttons;
    PromptAnswer on_enter;
  };
  const Case cases[] = {
      {PromptButtons::Ok, PromptAnswer::Ok},
      {PromptButtons::OkCancel, PromptAnswer::Ok},
      {PromptButtons::YesNo, PromptAnswer::No},
      {PromptButtons::YesNoCancel, PromptAnswer::No},
      {PromptButtons::RetryCancel, PromptAnswer::Retry},
  };
  for (const Case& c : cases) {
    // Through the window system, as the trader's key arrives.
    QTimer::singleShot(0, [] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr || !box->isVisible()) continue;
        if (!QTest::qWaitForWindowExposed(box->windowHandle())) break;
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        if (box->isVisible()) box->reject();  // Enter did nothing: fail, never hang
        return;
      }
    });
    EXPECT_EQ(prompter.Ask("Disconnect request with positions left open. Continue!?", "Caution!",
                           c.buttons, PromptIcon::Warning),
              c.on_enter)
        << static_cast<int>(c.buttons);
  }
}

TEST(QtPrompterTest, ClosingAYesNoBoxAnswersNo) {
  TestApplication();
  QtPrompter prompter;
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
        box->reject();
    }
  });
  EXPECT_EQ(prompter.Ask("Continue?", "Caution!", PromptButtons::YesNo, PromptIcon::Question),
            PromptAnswer::No);
}

TEST(QtSpeakerTest, SilentWithoutAnAudioDeviceAndNeverBlocks) {
  TestApplication();
  QtSpeaker speaker;
  EXPECT_FALSE(speaker.HasAudio());  // the tests run on the offscreen platform
  speaker.Beep(100, 250);
  speaker.Beep(250, 150);
}

// Whatever the desktop offers (a notification service, a tray, neither), a
// notification returns at once and the program goes on.
TEST(QtNotifierTest, NeverBlocksWhateverTheDesktopOffers) {
  TestApplication();
  QtNotifier notifier;
  notifier.Notify("Kestrun: order refused on TWS1", "TWS1: order 4 SELL 2 MKT refused (201)",
                  NotificationUrgency::Critical);
  notifier.Notify("Kestrun: fill on TWS1", "TWS1: bought 2 ES at 6000.25",
                  NotificationUrgency::Normal);
  // The offscreen platform has no tray.
  EXPECT_NE(notifier.route(), QtNotifier::Route::Tray);
}

TEST(QtSpeakerTest, ToneIsASineOfTheAskedLengthWithoutClicks) {
  const QByteArray tone = QtSpeaker::Tone(250, 150, 22050);
  ASSERT_EQ(tone.size(), 22050 * 150 / 1000 * 2);
  const auto* samples = reinterpret_cast<const std::int16_t*>(tone.constData());
  const qsizetype n = tone.size() / 2;
  EXPECT_EQ(samples[0], 0);
  EXPECT_LT(std::abs(samples[n - 1]), 200);
  int peak = 0;
  for (qsizetype i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  EXPECT_GT(peak, 5000);
  // Nonsense asks make no sound rather than a huge buffer.
  EXPECT_TRUE(QtSpeaker::Tone(0, 100, 22050).isEmpty());
  EXPECT_TRUE(QtSpeaker::Tone(440, -5, 22050).isEmpty());
  EXPECT_EQ(QtSpeaker::Tone(440, 3'600'000, 8000).size(), 8000 * 5 * 2);
}

}  // namespace
}  // namespace kestrun::qt
