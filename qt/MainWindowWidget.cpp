#include "qt/MainWindowWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#include "kit/MainWindowIds.h"
#include "qt/Icons.h"
#include "qt/ReportListView.h"
#include "ui/CKestrunDlg.h"
#include "ui/Hotkeys.h"

namespace kestrun::qt {

namespace mw = main_window;

namespace {

struct ButtonIcon {
  int id;
  const char* icon;
};

constexpr ButtonIcon kButtonIcons[] = {
    {mw::kOn, "on"},
    {mw::kOff, "off"},
    {mw::kSettings, "settings"},
    {mw::kInfo, "info"},
    {mw::kEntryPrices, "entry-prices"},
    {mw::kExitPrices, "exit-prices"},
    {mw::kMarketDepth, "depth"},
    {mw::kRefresh, "refresh"},
    {mw::kCancel, "cancel"},
    {mw::kClose, "close"},
    {mw::kLongEntry, "long-entry"},
    {mw::kLongExit, "long-exit"},
    {mw::kReverseShort, "reverse-short"},
    {mw::kShortEntry, "short-entry"},
    {mw::kShortExit, "short-exit"},
    {mw::kReverseLong, "reverse-long"},
    {mw::kFa, "fa"},
};

}  // namespace

MainWindowWidget::MainWindowWidget(CKestrunDlg& dlg, QWidget* parent)
    : ModelDialog(dlg, parent), dlg_(dlg) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowIcon(Icon("app"));
  setFocusPolicy(Qt::ClickFocus);
  for (const ButtonIcon& b : kButtonIcons) {
    if (auto* button = qobject_cast<QPushButton*>(binder().WidgetFor(b.id))) {
      button->setIcon(Icon(b.icon));
      const int icon_px = fontMetrics().height() + 4;
      button->setIconSize(QSize(icon_px, icon_px));
    }
  }
  if (auto* close = qobject_cast<QPushButton*>(binder().WidgetFor(mw::kClose)))
    close->setDefault(true);

  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(4);
  outer->setContentsMargins(6, 4, 6, 6);
  // Not resizable: the window is always as large as what it shows.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  if (QMenuBar* bar = MakeMenuBar()) outer->setMenuBar(bar);
  outer->addWidget(MakeButtonRow());

  // Trade buttons, quote list and order boxes side by side.
  auto* middle = new QHBoxLayout;
  auto* actions = new QGridLayout;
  actions->setSpacing(3);
  const int action_ids[2][3] = {{mw::kLongEntry, mw::kLongExit, mw::kReverseShort},
                                {mw::kShortEntry, mw::kShortExit, mw::kReverseLong}};
  const int big_icon_px = 2 * fontMetrics().height();
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (auto* b = qobject_cast<QPushButton*>(Take(action_ids[r][c]))) {
        b->setIconSize(QSize(big_icon_px, big_icon_px));
        b->setMinimumSize(big_icon_px + 12, big_icon_px + 10);
        actions->addWidget(b, r, c);
      }
    }
  }
  middle->addLayout(actions);
  auto* quote_box = new QVBoxLayout;
  if (auto* quote = qobject_cast<ReportListView*>(Take(mw::kQuoteList))) {
    quote->FitColumns();
    quote->FitRows(ReportListView::kAllRows);
    quote_box->addWidget(quote);
  }
  auto* ticker = new QHBoxLayout;
  ticker->addWidget(new QLabel(tr("Ticker")));
  if (QWidget* on = Take(mw::kTickerOnRadio)) ticker->addWidget(on);
  if (QWidget* off = Take(mw::kTickerOffRadio)) ticker->addWidget(off);
  ticker->addStretch(1);
  quote_box->addLayout(ticker);
  // Says why the quotes are greyed, while they are.
  if (QWidget* stale = Take(mw::kQuoteStaleLabel)) {
    stale->setObjectName(QStringLiteral("quoteStale"));
    stale->setStyleSheet(QStringLiteral("color: rgb(128,0,0); font-weight: bold;"));
    quote_box->addWidget(stale);
  }
  quote_box->addStretch(1);
  middle->addLayout(quote_box);
  middle->addWidget(MakeOrderBox());
  if (auto* modes = qobject_cast<ReportListView*>(Take(mw::kTradingModeList))) {
    modes->FitColumns();
    modes->FitRows(ReportListView::kAllRows);
    middle->addWidget(modes, 0, Qt::AlignTop);
  }
  middle->addStretch(1);
  outer->addLayout(middle);

  auto* lists = new QHBoxLayout;
  auto* account_lists = new QVBoxLayout;
  if (auto* orders = qobject_cast<ReportListView*>(Take(mw::kOrdersList))) {
    orders->FitColumns();
    orders->FitRows(ReportListView::kAllRows);
    account_lists->addWidget(orders);
  }
  if (auto* status = qobject_cast<ReportListView*>(Take(mw::kStatusList))) {
    status->FitColumns();
    status->FitRows(ReportListView::kAllRows);
    account_lists->addWidget(status);
  }
  // One line per account with its position, profit or loss and link, read
  // from its console: always in view, collapsed or not, flat or not.
  if (auto* accounts = qobject_cast<ReportListView*>(Take(mw::kAccountPanelList))) {
    accounts->FitColumns();
    // Its rows (one per account and the total) come with the first connect:
    // their room is kept from the start, so a window placed before then
    // does not cover them.
    accounts->FitRows(dlg_.linked_accounts() + 1);
    account_lists->addWidget(accounts);
  }
  lists->addLayout(account_lists);
  // The Financial Advisor group.
  if (auto* fa_group = qobject_cast<QGroupBox*>(Take(CKestrunDlg::kFaGroupId))) {
    auto* fa = new QGridLayout(fa_group);
    fa->setContentsMargins(4, 2, 4, 4);
    fa->setSpacing(2);
    if (QWidget* w = Take(mw::kFa)) fa->addWidget(w, 0, 0);
    if (QWidget* w = Take(mw::kFaAccounts)) fa->addWidget(w, 1, 0);
    if (QWidget* w = Take(mw::kFaAllocation)) fa->addWidget(w, 2, 0);
    if (auto* accounts = qobject_cast<ReportListView*>(Take(mw::kFaAccountList))) {
      accounts->horizontalHeader()->hide();
      accounts->FitColumns();
      accounts->FitRows(ReportListView::kAllRows);
      fa->addWidget(accounts, 0, 1, 3, 1);
    }
    lists->addWidget(fa_group, 0, Qt::AlignTop);
  }
  lists->addStretch(1);
  outer->addLayout(lists);

  // The link panel: one line per console link.
  link_panel_ = new QFrame(this);
  link_panel_->setObjectName(QStringLiteral("linkPanel"));
  link_panel_->setFrameShape(QFrame::StyledPanel);
  auto* panel = new QVBoxLayout(link_panel_);
  panel->setContentsMargins(6, 4, 6, 4);
  for (int id :
       {CKestrunDlg::kLinkPanelTws1, CKestrunDlg::kLinkPanelTws2, CKestrunDlg::kLinkPanelTws3}) {
    if (QWidget* w = binder().WidgetFor(id)) {
      w->setParent(link_panel_);
      panel->addWidget(w);
    }
  }
  outer->addWidget(link_panel_);

  // Anything the model has that this layout does not place still shows, so
  // no control is lost.
  QHBoxLayout* rest = nullptr;
  for (const Control& c : dlg_.controls().all()) {
    QWidget* w = binder().WidgetFor(c.id);
    if (w == nullptr || w->parent() != nullptr) continue;
    if (rest == nullptr) {
      rest = new QHBoxLayout;
      outer->addLayout(rest);
    }
    if (QLabel* label = binder().LabelFor(c.id)) rest->addWidget(label);
    rest->addWidget(w);
  }
  // The order buttons' keys act while this window has the focus; the core
  // leaves them alone while the trader types in a box.
  for (const HotkeyBinding& binding : kHotkeyBindings) {
    const std::string key(dlg_.hotkeys().KeyOf(binding.button_id));
    if (key.empty()) continue;
    // Written by hand, a key may hold spaces ("ctrl + r"), which the shell's
    // key names do not.
    QString text = QString::fromStdString(key);
    text.remove(QLatin1Char(' '));
    const QKeySequence sequence(text);
    bool usable = !sequence.isEmpty();
    for (int i = 0; i < sequence.count(); ++i)
      usable = usable && sequence[i].key() != Qt::Key_unknown;
    Control* button = dlg_.controls().Find(binding.button_id);
    // The tooltip names the key as the shell reads it, or none it cannot.
    if (button != nullptr)
      button->shortcut = usable ? sequence.toString().toStdString() : std::string();
    if (!usable) continue;
    auto* shortcut = new QShortcut(sequence, this);
    shortcut->setContext(Qt::WindowShortcut);
    // A key held down repeats; an order must go out once per press.
    shortcut->setAutoRepeat(false);
    connect(shortcut, &QShortcut::activated, this, [this, key] {
      if (detached()) return;
      const auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      const bool typing = edit != nullptr && !edit->isReadOnly();
      dlg_.OnHotkey(key, typing ? HotkeyFocus::TypingInEdit : HotkeyFocus::Elsewhere);
    });
  }
  connect(&binder(), &ControlBinder::synced, this, [this] { ApplyWindowState(); });
  binder().SyncNow();
  ApplyWindowState();
}

QWidget* MainWindowWidget::linkPanel() { return link_panel_; }

void MainWindowWidget::mousePressEvent(QMouseEvent* event) {
  if (qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr)
    setFocus(Qt::MouseFocusReason);
  ModelDialog::mousePressEvent(event);
}

QRect MainWindowWidget::ReservedFrameGeometry() const {
  QRect r = frameGeometry();
  if (link_panel_ != nullptr && link_panel_->isHidden()) {
    const int spacing = layout() != nullptr ? layout()->spacing() : 0;
    r.setHeight(r.height() + link_panel_->sizeHint().height() + spacing);
  }
  return r;
}

std::vector<QRect> MainWindowWidget::KeepClearRects() const {
  std::vector<QRect> rects;
  // The caption and menu bar above the client area belong to it too.
  const QRect frame = frameGeometry();
  const QPoint client = mapToGlobal(QPoint(0, 0));
  rects.emplace_back(frame.left(), frame.top(), frame.width(), client.y() - frame.top());
  for (int id : {mw::kOn,
                 mw::kOff,
                 mw::kSettings,
                 mw::kInfo,
                 mw::kEntryPrices,
                 mw::kExitPrices,
                 mw::kMarketDepth,
                 mw::kRefresh,
                 mw::kCancel,
                 mw::kClose,
                 mw::kLongEntry,
                 mw::kLongExit,
                 mw::kReverseShort,
                 mw::kShortEntry,
                 mw::kShortExit,
                 mw::kReverseLong,
                 mw::kTickerOnRadio,
                 mw::kTickerOffRadio,
                 mw::kOrderType,
                 mw::kOrderSize,
                 mw::kSizePreset1,
                 mw::kSizePreset2,
                 mw::kSizePreset3,
                 mw::kTradingModeNumber,
                 mw::kTradingModeList,
                 mw::kQuoteList,
                 mw::kOrdersList,
                 mw::kStatusList,
                 mw::kAccountPanelList,
                 mw::kQuoteStaleLabel}) {
    const QWidget* w = const_cast<MainWindowWidget*>(this)->binder().WidgetFor(id);
    if (w == nullptr || !w->isVisibleTo(this)) continue;
    rects.emplace_back(w->mapToGlobal(QPoint(0, 0)), w->size());
  }
  return rects;
}

QWidget* MainWindowWidget::Take(int id) {
  QWidget* w = binder().WidgetFor(id);
  if (w != nullptr) w->setParent(this);
  return w;
}

QWidget* MainWindowWidget::MakeButtonRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  for (int id : {mw::kOn, mw::kOff, mw::kSettings, mw::kInfo, mw::kEntryPrices, mw::kExitPrices,
                 mw::kMarketDepth, mw::kRefresh, mw::kCancel}) {
    if (QWidget* w = Take(id)) layout->addWidget(w);
  }
  layout->addStretch(1);
  if (QWidget* w = Take(mw::kClose)) layout->addWidget(w);
  return row;
}

QWidget* MainWindowWidget::MakeOrderBox() {
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(3);
  int row = 0;
  if (QWidget* type = Take(mw::kOrderType)) {
    QLabel* label = binder().LabelFor(mw::kOrderType);
    if (label != nullptr) {
      label->setParent(box);
      grid->addWidget(label, row++, 0, 1, 3);
    }
    grid->addWidget(type, row++, 0, 1, 3);
  }
  if (auto* size = qobject_cast<QLineEdit*>(Take(mw::kOrderSize))) {
    QLabel* label = binder().LabelFor(mw::kOrderSize);
    if (label != nullptr) {
      label->setParent(box);
      grid->addWidget(label, row++, 0, 1, 3);
    }
    size->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    grid->addWidget(size, row, 0);
    if (auto* mode = qobject_cast<QLineEdit*>(Take(mw::kTradingModeNumber))) {
      // The mode number's caption is the "x" between the two boxes.
      if (QLabel* x = binder().LabelFor(mw::kTradingModeNumber)) {
        x->setParent(box);
        grid->addWidget(x, row, 1);
      }
      mode->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00")) + 12);
      mode->setAlignment(Qt::AlignCenter);
      grid->addWidget(mode, row, 2);
    }
    ++row;
  }
  // The size presets, under the box they fill.
  auto* presets = new QHBoxLayout;
  presets->setSpacing(2);
  for (int id : SizePresets::kButtonIds) {
    if (QWidget* w = Take(id)) {
      w->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
      presets->addWidget(w);
    }
  }
  presets->addStretch(1);
  grid->addLayout(presets, row++, 0, 1, 3);
  grid->setRowStretch(row, 1);
  return box;
}

void MainWindowWidget::DefaultCommand() {
  if (!detached()) dlg_.OnOK();
}

void MainWindowWidget::CancelCommand() {
  if (!detached()) dlg_.OnCancel();
}

void MainWindowWidget::ModelChanged() {
  if (link_panel_ != nullptr) ApplyWindowState();
}

void MainWindowWidget::ApplyWindowState() {
  const bool collapsed = dlg_.collapsed();
  if (!state_applied_ || collapsed != collapsed_shown_) {
    link_panel_->setVisible(!collapsed);
    collapsed_shown_ = collapsed;
    // The fixed-size layout shrinks or grows the window, top-left kept.
    if (layout() != nullptr) layout()->activate();
  }
  const bool on_top = dlg_.stays_on_top();
  if (!state_applied_ || on_top != on_top_shown_) {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on_top);
    if (QWindow* handle = windowHandle()) {
      // A live window changes its state in place: setWindowFlags would
      // re-create it, hidden, and show it again wherever the window manager
      // chooses.
      overrideWindowFlags(flags);
      handle->setFlags(flags);
    } else {
      setWindowFlags(flags);
    }
    on_top_shown_ = on_top;
  }
  state_applied_ = true;
}

}  // namespace kestrun::qt
