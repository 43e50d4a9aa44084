#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Observable.h"
#include "kit/ReportList.h"
#include "platform/WindowHost.h"

namespace kestrun {

enum class ControlKind {
  Button,
  CheckBox,
  Radio,
  Edit,   // text field; `read_only` for display-only fields
  Combo,  // `items` and `selected`; `text` is the shown text
  Label,
  Group,       // a captioned frame; `caption` only
  List,        // a ReportList
  Spin,        // integer field with `minimum`/`maximum` in `value`
  TimePicker,  // hour and minute in `value` (hour * 60 + minute)
  Trackbar,    // horizontal slider: position in `value`, within `minimum`..`maximum`
};

// One control of a window, as data: what the trader sees and may use.
struct Control {
  int id = 0;
  ControlKind kind = ControlKind::Label;
  std::string caption;  // button/check-box/group caption, label text, edit's label
  std::string text;     // edit contents, combo's shown text
  std::string tooltip;
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  bool read_only = false;
  // An edit of several lines; its text breaks lines with CR LF, as a
  // multi-line edit box's text always has.
  bool multi_line = false;
  std::vector<std::string> items;
  int selected = -1;
  int value = 0;
  int minimum = 0;
  int maximum = 0;
  ReportList* list = nullptr;  // for ControlKind::List; owned by the window
  std::string shortcut = {};   // a key that clicks it ("F2"), shown after the tooltip
};

// Line breaks between LF text and a multi-line edit's CR LF text.
std::string WithCrLf(std::string_view text);  // each LF becomes CR LF
std::string WithLf(std::string_view text);    // each CR LF becomes LF

// A caption as the trader reads it: "&" mnemonic marks dropped, "&&" shown as
// one ampersand.
std::string WithoutAccelerators(std::string_view caption);

// What the trader can do to a control; the window's handlers receive it.
enum class ControlAction {
  Click,             // button, check box (after its state flips), radio (after it is set)
  DoubleClick,       // button (e.g. OFF) or list (row/column in the event)
  TextEdited,        // edit: the trader changed the text (not the program)
  SelectionChanged,  // combo: the trader picked an item
  ValueChanged,      // spin, time picker or trackbar (the new value is in the control)
  CellClick,         // list cell
  CellDoubleClick,
  RightClick,
  KeyEnter,
  KeyEscape,
  FocusLost,  // edit: the keyboard focus left it
};

struct ControlEvent {
  int id = 0;
  ControlAction action = ControlAction::Click;
  int row = -1;
  int column = -1;
};

// A window's controls, in the order they were added (which is the order the
// trader reads them in). The program changes them through the setters, which
// notify observers once; the trader's actions come in through Act(), which
// updates the control the way the widget would and then calls the handler.
class ControlSet : public Observable {
 public:
  Control& Add(Control control);
  Control* Find(int id);
  const Control* Find(int id) const;
  // By caption, then by text; "&" accelerator marks are ignored when matching.
  const Control* FindByName(std::string_view name) const;
  const std::vector<Control>& all() const { return controls_; }

  void SetText(int id, std::string_view text);
  void SetCaption(int id, std::string_view caption);
  void SetEnabled(int id, bool enabled);
  void SetVisible(int id, bool visible);
  void SetChecked(int id, bool checked);
  void SetItems(int id, std::vector<std::string> items);
  void Select(int id, int index);  // also sets text to the item
  void SetValue(int id, int value);

  std::string_view Text(int id) const;
  bool Checked(int id) const;
  int Selected(int id) const;
  int Value(int id) const;

  // The trader's side. Returns false when the control is missing, hidden or
  // disabled (nothing happens then, as with a greyed-out button).
  bool Act(const ControlEvent& event);
  bool Type(int id, std::string_view text);  // edit: replace text, then TextEdited
  bool Pick(int id, int index);              // combo: select, then SelectionChanged
  bool Pick(int id, std::string_view item);

  std::function<void(const ControlEvent&)> on_event;

  // The keyboard focus goes to a control, its text selected: the field a
  // dialog refused, so the trader sees at once which one to mend. Each
  // request is applied once, at the shell's next drawing.
  struct FocusRequest {
    int id = 0;
    std::uint64_t serial = 0;  // 0: none yet
  };
  void RequestFocus(int id);
  const FocusRequest& focus_request() const { return focus_request_; }

  // Caption/text/state of each visible control, one per line, for golden tests.
  std::string Dump() const;

 private:
  std::vector<Control> controls_;
  FocusRequest focus_request_;
};

// A core window made of controls: caption and controls, plus the Window
// life-cycle of platform/WindowHost.h.
class DialogModel : public Window, public Observable {
 public:
  const std::string& caption() const { return caption_; }
  void SetCaption(std::string caption) {
    caption_ = std::move(caption);
    NotifyChanged();
  }
  ControlSet& controls() { return controls_; }
  const ControlSet& controls() const { return controls_; }

  // Text dump of caption, controls and lists.
  std::string Dump() const;

 protected:
  DialogModel();

 private:
  std::string caption_;
  ControlSet controls_;
};

}  // namespace kestrun
