#include "qt/ControlBinder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>

#include "qt/ReportListView.h"

namespace kestrun::qt {

namespace {

// A time box typed into as a price is: select all, then the new time. The
// box would write the digits into the section the cursor sits in (the
// minutes, once all is selected) and keep the hours; a whole selection
// overwritten from its first digit starts at the hours instead.
class TimeBox : public QTimeEdit {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const QString typed = event->text();
    const bool digit = typed.size() == 1 && typed[0].isDigit();
    if (digit && lineEdit()->hasSelectedText() &&
        lineEdit()->selectedText() == lineEdit()->text()) {
      setSelectedSection(sectionAt(0));
    }
    QTimeEdit::keyPressEvent(event);
  }
};

QString ToQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Buttons, check boxes and groups read "&" as a mnemonic and "&&" as an
// ampersand, as the captions mean it.
QString Caption(const Control& c) { return ToQString(c.caption); }

// A plain label shows its caption as text: "&&" is one ampersand and a single
// "&" only marks a mnemonic, which a label without a buddy does not have.
QString LabelText(const Control& c) {
  QString out;
  const QString in = ToQString(c.caption);
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == QLatin1Char('&')) {
      if (i + 1 < in.size() && in[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += in[i];
  }
  return out;
}

}  // namespace

void IconButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second click of a double click is the double click, not another
  // click, as with the owner-drawn buttons this program has always had.
  event->accept();
  if (isEnabled()) emit doubleClicked();
}

void EditBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  const Qt::FocusReason reason = event->reason();
  if (reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason) return;
  emit focusLost();
}

ControlBinder::ControlBinder(ControlSet& controls, QObject* parent)
    : QObject(parent), controls_(controls), coalescer_([this] { SyncNow(); }, this) {
  token_ = controls_.AddObserver([this] {
    if (!syncing_) coalescer_.MarkDirty();
  });
}

void ControlBinder::Detach() {
  if (detached_) return;
  detached_ = true;
  controls_.RemoveObserver(token_);
}

ControlBinder::~ControlBinder() {
  Detach();
  // Moved out first: deleting a widget erases it from the maps.
  const auto widgets = std::move(widgets_);
  const auto labels = std::move(labels_);
  widgets_.clear();
  labels_.clear();
  // Widgets still unplaced are ours to free; placed ones belong to their parent.
  for (const auto& [id, w] : widgets) {
    if (w != nullptr && w->parent() == nullptr) delete w;
  }
  for (const auto& [id, l] : labels) {
    if (l != nullptr && l->parent() == nullptr) delete l;
  }
}

bool ControlBinder::HasUnboundControls() const {
  for (const Control& c : controls_.all()) {
    if (widgets_.count(c.id) == 0) return true;
  }
  return false;
}

QWidget* ControlBinder::WidgetFor(int id) {
  if (detached_) return nullptr;
  auto it = widgets_.find(id);
  if (it != widgets_.end()) return it->second;
  const Control* c = controls_.Find(id);
  if (c == nullptr) return nullptr;
  QWidget* w = Make(*c);
  widgets_[id] = w;
  // Widgets deleted with their parent must not be touched again.
  connect(w, &QObject::destroyed, this, [this, id] { widgets_.erase(id); });
  SyncOne(*c, w);
  return w;
}

QLabel* ControlBinder::LabelFor(int id) {
  auto it = labels_.find(id);
  if (it != labels_.end()) return it->second;
  const Control* c = controls_.Find(id);
  if (c == nullptr) return nullptr;
  switch (c->kind) {
    case ControlKind::Edit:
    case ControlKind::Combo:
    case ControlKind::Spin:
    case ControlKind::TimePicker:
      break;
    default:
      return nullptr;
  }
  auto* label = new QLabel(Caption(*c));
  labels_[id] = label;
  connect(label, &QObject::destroyed, this, [this, id] { labels_.erase(id); });
  if (QWidget* buddy = WidgetFor(id)) label->setBuddy(buddy);
  return label;
}

QWidget* ControlBinder::Make(const Control& c) {
  const int id = c.id;
  ControlSet* controls = &controls_;
  switch (c.kind) {
    case ControlKind::Button: {
      auto* b = new IconButton(Caption(c));
      b->setAutoDefault(false);
      connect(b, &QPushButton::clicked, this, [this, controls, id] {
        if (!detached_) controls->Act({id, ControlAction::Click});
      });
      connect(b, &IconButton::doubleClicked, this, [this, controls, id] {
        if (!detached_) controls->Act({id, ControlAction::DoubleClick});
      });
      // A right click reaches the model; a button that takes none ignores it.
      b->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(b, &QWidget::customContextMenuRequested, this, [this, controls, id] {
        if (!detached_) controls->Act({id, ControlAction::RightClick});
      });
      return b;
    }
    case ControlKind::CheckBox: {
      auto* b = new QCheckBox(Caption(c));
      connect(b, &QCheckBox::clicked, this, [this, controls, id] {
        if (detached_) return;
        controls->Act({id, ControlAction::Click});
        coalescer_.MarkDirty();  // the handler may have refused the change
      });
      return b;
    }
    case ControlKind::Radio: {
      auto* b = new QRadioButton(Caption(c));
      // The model decides which radio is on; Qt's own grouping would fight it.
      b->setAutoExclusive(false);
      connect(b, &QRadioButton::clicked, this, [this, controls, id] {
        if (detached_) return;
        controls->Act({id, ControlAction::Click});
        coalescer_.MarkDirty();
      });
      return b;
    }
    case ControlKind::Edit: {
      if (c.multi_line) {
        // Qt breaks lines with LF; the model's text has CR LF.
        auto* m = new QPlainTextEdit;
        m->setTabChangesFocus(true);
        connect(m, &QPlainTextEdit::textChanged, this, [this, controls, id, m] {
          if (syncing_ || detached_) return;
          const QByteArray utf8 = m->toPlainText().toUtf8();
          controls->Type(id, WithCrLf(std::string_view(utf8.constData(),
                                                       static_cast<std::size_t>(utf8.size()))));
        });
        return m;
      }
      auto* e = new EditBox;
      connect(e, &QLineEdit::textEdited, this, [this, controls, id](const QString& text) {
        if (detached_) return;
        const QByteArray utf8 = text.toUtf8();
        controls->Type(id,
                       std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
      });
      connect(e, &EditBox::focusLost, this, [this, controls, id] {
        if (!detached_) controls->Act({id, ControlAction::FocusLost});
      });
      return e;
    }
    case ControlKind::Combo: {
      auto* box = new QComboBox;
      box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      connect(box, &QComboBox::activated, this, [this, controls, id](int index) {
        if (detached_) return;
        controls->Pick(id, index);
        coalescer_.MarkDirty();
      });
      return box;
    }
    case ControlKind::Label: {
      auto* l = new QLabel(LabelText(c));
      l->setTextFormat(Qt::PlainText);
      l->setWordWrap(true);
      return l;
    }
    case ControlKind::Group:
      return new QGroupBox(Caption(c));
    case ControlKind::List: {
      if (c.list == nullptr) return new QLabel;
      auto* view = new ReportListView(*c.list);
      view->SetEventTarget(&controls_, id);
      return view;
    }
    case ControlKind::Spin: {
      auto* s = new QSpinBox;
      connect(s, &QSpinBox::valueChanged, this, [this, controls, id](int v) {
        if (syncing_ || detached_) return;
        controls->SetValue(id, v);
        controls->Act({id, ControlAction::ValueChanged});
      });
      return s;
    }
    case ControlKind::TimePicker: {
      auto* t = new TimeBox;
      t->setDisplayFormat("HH:mm");
      connect(t, &QTimeEdit::timeChanged, this, [this, controls, id](const QTime& time) {
        if (syncing_ || detached_) return;
        controls->SetValue(id, time.hour() * 60 + time.minute());
        controls->Act({id, ControlAction::ValueChanged});
      });
      return t;
    }
    case ControlKind::Trackbar: {
      auto* slider = new QSlider(Qt::Horizontal);
      // Every step is the trader's own move, dragged or keyed.
      connect(slider, &QSlider::valueChanged, this, [this, controls, id](int v) {
        if (syncing_ || detached_) return;
        controls->SetValue(id, v);
        controls->Act({id, ControlAction::ValueChanged});
        coalescer_.MarkDirty();  // the handler may have set another value
      });
      return slider;
    }
  }
  return new QLabel;
}

void ControlBinder::SyncOne(const Control& c, QWidget* w) {
  const bool was_syncing = syncing_;
  syncing_ = true;
  const QSignalBlocker block(w);
  w->setEnabled(c.enabled);
  // Set only when it changed: every set sends the widget an event, and a
  // window's controls are synced whenever any of them changes.
  const QString tip =
      ToQString(c.shortcut.empty() ? c.tooltip : c.tooltip + " (" + c.shortcut + ")");
  if (w->toolTip() != tip) w->setToolTip(tip);
  switch (c.kind) {
    case ControlKind::Button:
      if (auto* b = qobject_cast<QPushButton*>(w); b != nullptr && b->text() != Caption(c))
        b->setText(Caption(c));
      break;
    case ControlKind::CheckBox:
    case ControlKind::Radio:
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text() != Caption(c)) b->setText(Caption(c));
        b->setChecked(c.checked);
      }
      break;
    case ControlKind::Edit:
      if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        const QString text = ToQString(WithLf(c.text));
        if (m->toPlainText() != text) m->setPlainText(text);
        m->setReadOnly(c.read_only);
      }
      if (auto* e = qobject_cast<QLineEdit*>(w)) {
        const QString text = ToQString(c.text);
        if (e->text() != text) e->setText(text);
        e->setReadOnly(c.read_only);
      }
      break;
    case ControlKind::Combo:
      if (auto* box = qobject_cast<QComboBox*>(w)) {
        QStringList items;
        for (const auto& item : c.items) items << ToQString(item);
        QStringList shown;
        for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
        if (items != shown) {
          box->clear();
          box->addItems(items);
        }
        if (box->currentIndex() != c.selected) box->setCurrentIndex(c.selected);
      }
      break;
    case ControlKind::Label:
      if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && l->text() != LabelText(c))
        l->setText(LabelText(c));
      break;
    case ControlKind::Group:
      if (auto* g = qobject_cast<QGroupBox*>(w); g != nullptr && g->title() != Caption(c))
        g->setTitle(Caption(c));
      break;
    case ControlKind::List:
      // The list's own model follows the ReportList; the selection is the window's.
      if (auto* view = qobject_cast<ReportListView*>(w)) view->SetSelectedRow(c.selected);
      break;
    case ControlKind::Spin:
      if (auto* s = qobject_cast<QSpinBox*>(w)) {
        if (c.maximum > c.minimum)
          s->setRange(c.minimum, c.maximum);
        else
          s->setRange(-1'000'000'000, 1'000'000'000);
        if (s->value() != c.value) s->setValue(c.value);
      }
      break;
    case ControlKind::TimePicker:
      if (auto* t = qobject_cast<QTimeEdit*>(w)) {
        const QTime time(std::clamp(c.value / 60, 0, 23), std::clamp(c.value % 60, 0, 59));
        if (t->time() != time) t->setTime(time);
      }
      break;
    case ControlKind::Trackbar:
      if (auto* slider = qobject_cast<QSlider*>(w)) {
        if (slider->minimum() != c.minimum || slider->maximum() != c.maximum)
          slider->setRange(c.minimum, c.maximum);
        if (slider->value() != c.value) slider->setValue(c.value);
      }
      break;
  }
  // Hidden controls stay hidden; a parent that is not shown yet keeps its say.
  if (w->parentWidget() != nullptr)
    w->setVisible(c.visible);
  else
    w->setProperty("kestrunVisible", c.visible);
  if (auto it = labels_.find(c.id); it != labels_.end() && it->second != nullptr) {
    QLabel* l = it->second;
    if (l->text() != Caption(c)) l->setText(Caption(c));
    l->setEnabled(c.enabled);
    if (l->parentWidget() != nullptr) l->setVisible(c.visible);
  }
  syncing_ = was_syncing;
}

void ControlBinder::ApplyFocusRequest() {
  const ControlSet::FocusRequest& request = controls_.focus_request();
  if (request.serial == focus_serial_applied_) return;
  focus_serial_applied_ = request.serial;
  auto it = widgets_.find(request.id);
  if (it == widgets_.end() || it->second == nullptr) return;
  QWidget* w = it->second;
  w->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) spin->selectAll();
}

void ControlBinder::SyncNow() {
  if (detached_) return;
  for (const Control& c : controls_.all()) {
    auto it = widgets_.find(c.id);
    if (it != widgets_.end() && it->second != nullptr) SyncOne(c, it->second);
  }
  ApplyFocusRequest();
  emit synced();
}

}  // namespace kestrun::qt
