#include "qt/QtWindowHost.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "kit/Controls.h"
#include "qt/DialogWidget.h"
#include "qt/FrameCoalescer.h"
#include "qt/ModelDialog.h"
#include "qt/WindowPlacement.h"

namespace kestrun::qt {

namespace {

// A window kind this shell has no drawing for: its name and OK / Cancel.
QDialog* MakeUnknownWindow(Window& window) {
  auto* dialog = new QDialog;
  const std::string_view kind = window.Kind();
  const QString name = QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size()));
  dialog->setWindowTitle(name);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(new QLabel(name));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  Window* w = &window;
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog,
                   [w] { w->EndDialog(DialogResult::Ok); });
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog,
                   [w] { w->EndDialog(DialogResult::Cancel); });
  return dialog;
}

// How long a window manager may take to frame a window it maps.
constexpr int kFrameSettle_ms = 150;

// The screens' usable area, all of them together.
QRegion UsableArea() {
  QRegion area;
  for (const QScreen* screen : QGuiApplication::screens()) area += screen->availableGeometry();
  return area;
}

// Moves a top-level window the least distance that puts it wholly on the
// screen it overlaps most (the primary screen when it is off them all); a
// window wholly on the screens stays where it is. `frame_extra` is what its
// frame adds to its size.
void KeepOnScreen(QWidget& widget, QSize frame_extra) {
  const QRect frame(widget.pos(), widget.size() + frame_extra);
  if (QRegion(frame).subtracted(UsableArea()).isEmpty()) return;
  const QScreen* best = QGuiApplication::primaryScreen();
  long long best_area = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->availableGeometry() & frame;
    const long long area = static_cast<long long>(common.width()) * common.height();
    if (area > best_area) {
      best_area = area;
      best = screen;
    }
  }
  if (best == nullptr) return;
  const QRect room = best->availableGeometry();
  const auto fit = [](int at, int size, int low, int room_size) {
    return size >= room_size ? low : std::clamp(at, low, low + room_size - size);
  };
  widget.move(fit(frame.left(), frame.width(), room.left(), room.width()),
              fit(frame.top(), frame.height(), room.top(), room.height()));
}

void DetachAndDelete(QWidget* widget) {
  if (widget == nullptr) return;
  if (auto* model_dialog = qobject_cast<ModelDialog*>(widget)) {
    model_dialog->SetClosingByHost(true);
    model_dialog->Detach();
  }
  widget->hide();
  // The destroy may come from a handler of one of the widget's own buttons.
  widget->deleteLater();
}

}  // namespace

QtWindowHost::QtWindowHost() = default;

QtWindowHost::~QtWindowHost() {
  for (auto& [window, entry] : entries_) {
    if (entry.widget) {
      if (auto* model_dialog = qobject_cast<ModelDialog*>(entry.widget.data()))
        model_dialog->Detach();
      delete entry.widget.data();
    }
  }
}

void QtWindowHost::Register(std::string kind, Factory factory) {
  factories_[std::move(kind)] = std::move(factory);
}

QWidget* QtWindowHost::Make(Window& window) {
  QWidget* widget = nullptr;
  auto it = factories_.find(std::string(window.Kind()));
  if (it != factories_.end() && it->second) widget = it->second(window);
  if (widget == nullptr) {
    if (auto* model = dynamic_cast<DialogModel*>(&window)) {
      widget = new DialogWidget(*model);
    } else {
      widget = MakeUnknownWindow(window);
    }
  }
  const std::string_view kind = window.Kind();
  widget->setObjectName(QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size())));
  return widget;
}

QtWindowHost::Entry* QtWindowHost::Find(const Window& window) {
  auto it = entries_.find(&window);
  if (it == entries_.end()) return nullptr;
  if (!it->second.widget) {
    entries_.erase(it);
    return nullptr;
  }
  return &it->second;
}

const QtWindowHost::Entry* QtWindowHost::Find(const Window& window) const {
  auto it = entries_.find(&window);
  if (it == entries_.end() || !it->second.widget) return nullptr;
  return &it->second;
}

void QtWindowHost::Forget(const Window& window) {
  entries_.erase(&window);
  pending_moves_.erase(&window);
}

void QtWindowHost::Create(Window& window) {
  if (Find(window) != nullptr) return;
  QWidget* widget = Make(window);
  entries_[&window] = Entry{&window, widget, ++next_order_, false};
  if (auto it = pending_moves_.find(&window); it != pending_moves_.end()) {
    widget->move(it->second.first, it->second.second);
    entries_[&window].positioned = true;
    pending_moves_.erase(it);
  }
  if (on_created) on_created(window, *widget);
}

DialogResult QtWindowHost::RunModal(Window& window) {
  const bool made_here = Find(window) == nullptr;
  Create(window);
  Entry* entry = Find(window);
  QPointer<QWidget> widget = entry->widget;
  auto* dialog = qobject_cast<QDialog*>(widget.data());
  DialogResult result = DialogResult::Cancel;
  if (dialog == nullptr) {
    // Only dialogs run modally; anything else is shown and dismissed.
    window.BeginModal(nullptr);
    window.FinishModal();
  } else {
    window.BeginModal([widget](DialogResult r) {
      if (auto* d = qobject_cast<QDialog*>(widget.data()))
        d->done(r == DialogResult::Ok ? QDialog::Accepted : QDialog::Rejected);
    });
    if (!window.HasEnded()) {
      // Over the window it was opened from and modal to it alone; before the
      // main window runs there is none, and the dialog blocks the program.
      if (QWidget* owner = ModalOwner(); owner != nullptr && owner != dialog) {
        if (dialog->parentWidget() != owner) dialog->setParent(owner, dialog->windowFlags());
        dialog->setWindowModality(Qt::WindowModal);
      } else {
        dialog->setWindowModality(Qt::ApplicationModal);
      }
      // In the layer of the windows that stay on top (status, price, depth),
      // so a dialog the trader opens comes up over them, not under them.
      dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
      runs_.push_back(Run{&window, widget});
      dialog->exec();
    }
    window.FinishModal();
    if (window.HasEnded()) result = window.Result();
  }
  FinishRun(window, widget, made_here);
  return result;
}

DialogResult QtWindowHost::RunMain(Window& window) {
  const bool made_here = Find(window) == nullptr;
  Create(window);
  QPointer<QWidget> widget = Find(window)->widget;
  // Its own loop, not QDialog::exec: hiding the window (as a change of its
  // window flags does) must not end the program, and nothing is blocked.
  QEventLoop loop;
  window.BeginModal([&loop](DialogResult) { loop.quit(); });
  if (!window.HasEnded()) {
    if (auto* dialog = qobject_cast<QDialog*>(widget.data()))
      dialog->setWindowModality(Qt::NonModal);
    runs_.push_back(Run{&window, widget});
    main_ = widget;
    if (Entry* e = Find(window)) Place(*e);
    widget->show();
    loop.exec();
    main_ = nullptr;
  }
  window.FinishModal();
  const DialogResult result = window.HasEnded() ? window.Result() : DialogResult::Cancel;
  FinishRun(window, widget, made_here);
  return result;
}

void QtWindowHost::FinishRun(Window& window, QPointer<QWidget> widget, bool made_here) {
  std::erase_if(runs_, [&window](const Run& run) { return run.window == &window; });
  if (made_here) {
    Forget(window);
    DetachAndDelete(widget.data());
  } else if (widget) {
    widget->hide();
  }
}

QWidget* QtWindowHost::ModalOwner() const {
  for (auto it = runs_.rbegin(); it != runs_.rend(); ++it) {
    if (it->widget && it->widget->isVisible()) return it->widget.data();
  }
  return nullptr;
}

bool QtWindowHost::InRun(const Window& window) const {
  return std::any_of(runs_.begin(), runs_.end(),
                     [&window](const Run& run) { return run.window == &window; });
}

void QtWindowHost::Show(Window& window) {
  Create(window);
  if (Entry* e = Find(window)) {
    if (auto* m = qobject_cast<ModelDialog*>(e->widget.data())) m->FlushPending();
    const bool placed_now = !e->widget->isVisible();
    if (placed_now) Place(*e);
    // A window the program opens while a question or dialog waits for the
    // trader (the depth window after a reconnect) must not take the keys
    // meant for that question.
    const bool question_up = QApplication::activeModalWidget() != nullptr &&
                             QApplication::activeModalWidget() != e->widget;
    e->widget->setAttribute(Qt::WA_ShowWithoutActivating, question_up);
    e->widget->show();
    e->widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
    // A window manager frames the window once it is mapped, and a frame
    // other than the one guessed may push its caption off the screen: it
    // is put back on the screen with the frame it really has.
    if (placed_now) {
      QPointer<QWidget> shown = e->widget;
      QTimer::singleShot(kFrameSettle_ms, shown, [shown] {
        if (shown && shown->isVisible() && shown->isWindow())
          KeepOnScreen(*shown, shown->frameGeometry().size() - shown->size());
      });
    }
  }
}

PlacementScene QtWindowHost::SceneFor(const Entry& entry) const {
  PlacementScene scene;
  const auto* main_dialog = qobject_cast<const ModelDialog*>(main_.data());
  scene.room = main_->screen() != nullptr ? main_->screen()->availableGeometry() : QRect();
  // The main window at its largest (it grows into the room kept below it
  // when a position opens), and the parts of it the trader works with.
  scene.main =
      main_dialog != nullptr ? main_dialog->ReservedFrameGeometry() : main_->frameGeometry();
  scene.keep_clear =
      main_dialog != nullptr ? main_dialog->KeepClearRects() : std::vector<QRect>{scene.main};
  for (const auto& [key, other] : entries_) {
    if (&other == &entry || !other.widget || other.widget == main_) continue;
    if (!other.widget->isVisible() || !other.widget->isWindow()) continue;
    // A modal box comes and goes; the windows beside the main one stay.
    if (other.widget->isModal()) continue;
    scene.others.push_back(other.widget->frameGeometry());
  }
  return scene;
}

void QtWindowHost::Place(Entry& entry) {
  QWidget& widget = *entry.widget;
  if (!widget.isWindow()) return;
  // A window sized by its layout has its size only once the layout ran; a
  // window never sized takes the size it will be shown at.
  if (widget.layout() != nullptr) widget.layout()->activate();
  if (!widget.testAttribute(Qt::WA_Resized)) widget.adjustSize();
  // A window not shown yet has no frame: it will get one like the main
  // window's, or at least a title bar.
  const bool main_shown = main_ && main_ != &widget && main_->isVisible();
  QSize frame_extra = widget.frameGeometry().size() - widget.size();
  if (frame_extra.isNull()) {
    frame_extra = main_shown ? main_->frameGeometry().size() - main_->size()
                             : QSize(0, widget.style()->pixelMetric(QStyle::PM_TitleBarHeight));
  }
  if (!entry.positioned && main_shown) {
    widget.move(BestSpot(widget.size() + frame_extra, SceneFor(entry)));
  }
  entry.positioned = true;
  KeepOnScreen(widget, frame_extra);
}

void QtWindowHost::Hide(Window& window) {
  if (Entry* e = Find(window)) e->widget->hide();
}

void QtWindowHost::Raise(Window& window) {
  if (Entry* e = Find(window)) {
    e->widget->raise();
    // Not over a question that waits for the trader's answer.
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == e->widget) e->widget->activateWindow();
  }
}

void QtWindowHost::Move(Window& window, int left, int top) {
  // A window is often placed during its initialisation, before it has a
  // widget; the widget is made later, when the window is complete.
  if (Entry* e = Find(window)) {
    e->widget->move(left, top);
    e->positioned = true;
  } else {
    pending_moves_[&window] = {left, top};
  }
}

void QtWindowHost::Destroy(Window& window) {
  Entry* e = Find(window);
  if (e == nullptr) {
    Forget(window);
    return;
  }
  QWidget* widget = e->widget.data();
  Forget(window);
  DetachAndDelete(widget);
}

bool QtWindowHost::IsVisible(const Window& window) const {
  const Entry* e = Find(window);
  return e != nullptr && e->widget->isVisible();
}

Rect QtWindowHost::Geometry(const Window& window) const {
  const Entry* e = Find(window);
  if (e == nullptr) {
    auto it = pending_moves_.find(&window);
    return it == pending_moves_.end() ? Rect{} : Rect{it->second.first, it->second.second, 0, 0};
  }
  if (auto* m = qobject_cast<ModelDialog*>(e->widget.data())) return m->CoreGeometry();
  const QWidget* w = e->widget.data();
  return Rect{w->pos().x(), w->pos().y(), w->width(), w->height()};
}

QWidget* QtWindowHost::WidgetOf(const Window& window) const {
  const Entry* e = Find(window);
  return e == nullptr ? nullptr : e->widget.data();
}

std::vector<Window*> QtWindowHost::Windows() const {
  std::vector<const Entry*> live;
  for (const auto& [w, e] : entries_) {
    if (e.widget) live.push_back(&e);
  }
  std::sort(live.begin(), live.end(),
            [](const Entry* a, const Entry* b) { return a->order < b->order; });
  std::vector<Window*> out;
  out.reserve(live.size());
  for (const Entry* e : live) out.push_back(e->window);
  return out;
}

void QtWindowHost::FlushAll() {
  for (auto& [w, e] : entries_) {
    if (e.widget) FrameCoalescer::FlushAll(e.widget.data());
  }
}

}  // namespace kestrun::qt
