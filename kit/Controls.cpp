/*
 * Keeps a window's controls as plain data and turns program changes and trader input into change
 * notifications. The setters look a control up by id and ignore an unknown one; apart from
 * SetItems and Select, they stay silent when the new value equals the old. Act, Type and Pick are
 * the trader's path: they refuse a missing, hidden or disabled control, update it where the action
 * calls for that, notify observers, and call on_event last, so a handler reads the new state.
 */
#include "kit/Controls.h"

#include <iterator>

namespace kestrun {

// A pair is consumed together, so "S&&P &Buy" gives "S&P Buy". A lone mark at the very end is
// dropped too.
std::string WithoutAccelerators(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

namespace {

const char* KindName(ControlKind k) {
  switch (k) {
    case ControlKind::Button:
      return "button";
    case ControlKind::CheckBox:
      return "check";
    case ControlKind::Radio:
      return "radio";
    case ControlKind::Edit:
      return "edit";
    case ControlKind::Combo:
      return "combo";
    case ControlKind::Label:
      return "label";
    case ControlKind::Group:
      return "group";
    case ControlKind::List:
      return "list";
    case ControlKind::Spin:
      return "spin";
    case ControlKind::TimePicker:
      return "time";
    case ControlKind::Trackbar:
      return "trackbar";
  }
  return "?";
}

}  // namespace

// The reference points into the vector, so a later Add may move the controls and leave it
// dangling; keep the id and use Find instead.
Control& ControlSet::Add(Control control) {
  controls_.push_back(std::move(control));
  NotifyChanged();
  return controls_.back();
}

// If two controls share an id, the one added first wins.
Control* ControlSet::Find(int id) {
  for (auto& c : controls_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

const Control* ControlSet::Find(int id) const { return const_cast<ControlSet*>(this)->Find(id); }

// Captions are searched through the whole set before any text, so a caption match wins even over
// an earlier control whose text matches. An edit's text is left out, since its contents are not a
// name.
const Control* ControlSet::FindByName(std::string_view name) const {
  const std::string wanted = WithoutAccelerators(name);
  for (const auto& c : controls_) {
    if (!c.caption.empty() && WithoutAccelerators(c.caption) == wanted) return &c;
  }
  for (const auto& c : controls_) {
    if (c.kind != ControlKind::Edit && !c.text.empty() && WithoutAccelerators(c.text) == wanted)
      return &c;
  }
  return nullptr;
}

void ControlSet::SetText(int id, std::string_view text) {
  Control* c = Find(id);
  if (c == nullptr || c->text == text) return;
  c->text = std::string(text);
  NotifyChanged();
}

void ControlSet::SetCaption(int id, std::string_view caption) {
  Control* c = Find(id);
  if (c == nullptr || c->caption == caption) return;
  c->caption = std::string(caption);
  NotifyChanged();
}

void ControlSet::SetEnabled(int id, bool enabled) {
  Control* c = Find(id);
  if (c == nullptr || c->enabled == enabled) return;
  c->enabled = enabled;
  NotifyChanged();
}

void ControlSet::SetVisible(int id, bool visible) {
  Control* c = Find(id);
  if (c == nullptr || c->visible == visible) return;
  c->visible = visible;
  NotifyChanged();
}

void ControlSet::SetChecked(int id, bool checked) {
  Control* c = Find(id);
  if (c == nullptr || c->checked == checked) return;
  c->checked = checked;
  NotifyChanged();
}

void ControlSet::SetItems(int id, std::vector<std::string> items) {
  Control* c = Find(id);
  if (c == nullptr) return;
  c->items = std::move(items);
  // The selection is kept by index, not by item: index 2 survives a new list of three, but becomes
  // -1 with a list of two. The shown text is left as it was.
  if (c->selected >= static_cast<int>(c->items.size())) c->selected = -1;
  NotifyChanged();
}

// An index out of range clears the selection but keeps the old text. Observers are told even when
// the same index is selected again.
void ControlSet::Select(int id, int index) {
  Control* c = Find(id);
  if (c == nullptr) return;
  if (index < 0 || index >= static_cast<int>(c->items.size())) {
    c->selected = -1;
  } else {
    c->selected = index;
    c->text = c->items[static_cast<std::size_t>(index)];
  }
  NotifyChanged();
}

// Nothing is clamped here, so the caller keeps the value within minimum and maximum.
void ControlSet::SetValue(int id, int value) {
  Control* c = Find(id);
  if (c == nullptr || c->value == value) return;
  c->value = value;
  NotifyChanged();
}

// The view refers to the control's own string; copy it before changing that text or adding
// controls. An unknown id reads as empty.
std::string_view ControlSet::Text(int id) const {
  const Control* c = Find(id);
  return c == nullptr ? std::string_view{} : std::string_view{c->text};
}

bool ControlSet::Checked(int id) const {
  const Control* c = Find(id);
  return c != nullptr && c->checked;
}

int ControlSet::Selected(int id) const {
  const Control* c = Find(id);
  return c == nullptr ? -1 : c->selected;
}

int ControlSet::Value(int id) const {
  const Control* c = Find(id);
  return c == nullptr ? 0 : c->value;
}

// Expects text with bare LF: a line break that is already CR LF would come out as CR CR LF.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string WithLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

bool ControlSet::Act(const ControlEvent& event) {
  Control* c = Find(event.id);
  if (c == nullptr || !c->visible || !c->enabled) return false;
  if (event.action == ControlAction::Click) {
    if (c->kind == ControlKind::CheckBox) {
      c->checked = !c->checked;
      NotifyChanged();
    } else if (c->kind == ControlKind::Radio) {
      // Consecutive radios form a group, of which only the one clicked is on.
      const auto here = controls_.begin() + (c - controls_.data());
      // The group ends at the first neighbour of another kind, on either side. With radio, radio,
      // button, radio, clicking the second clears the first and leaves the fourth alone, so the
      // order of Add decides the groups.
      for (auto it = here; it != controls_.begin() && std::prev(it)->kind == ControlKind::Radio;) {
        (--it)->checked = false;
      }
      for (auto it = std::next(here); it != controls_.end() && it->kind == ControlKind::Radio;
           ++it) {
        it->checked = false;
      }
      c->checked = true;
      NotifyChanged();
    }
  }
  if (on_event) on_event(event);
  return true;
}

void ControlSet::RequestFocus(int id) {
  // The serial grows with each request, so asking for the same control twice still counts as a new
  // request.
  focus_request_ = FocusRequest{id, focus_request_.serial + 1};
  NotifyChanged();
}

bool ControlSet::Type(int id, std::string_view text) {
  Control* c = Find(id);
  if (c == nullptr || !c->visible || !c->enabled || c->read_only) return false;
  // Assigned directly because SetText returns early on equal text, while typing notifies and sends
  // TextEdited every time.
  c->text = std::string(text);
  NotifyChanged();
  if (on_event) on_event(ControlEvent{id, ControlAction::TextEdited});
  return true;
}

bool ControlSet::Pick(int id, int index) {
  Control* c = Find(id);
  if (c == nullptr || !c->visible || !c->enabled) return false;
  if (index < 0 || index >= static_cast<int>(c->items.size())) return false;
  Select(id, index);
  if (on_event) on_event(ControlEvent{id, ControlAction::SelectionChanged});
  return true;
}

// Needs an exact match, and the first of duplicate items wins. The index overload then does the
// visible and enabled checks.
bool ControlSet::Pick(int id, std::string_view item) {
  const Control* c = Find(id);
  if (c == nullptr) return false;
  for (std::size_t i = 0; i < c->items.size(); ++i) {
    if (c->items[i] == item) return Pick(id, static_cast<int>(i));
  }
  return false;
}

std::string ControlSet::Dump() const {
  std::string out;
  for (const auto& c : controls_) {
    if (!c.visible) continue;
    out += KindName(c.kind);
    out += " ";
    out += std::to_string(c.id);
    if (!c.caption.empty()) out += " \"" + c.caption + "\"";
    if (!c.text.empty() && c.kind != ControlKind::Button) out += " = \"" + c.text + "\"";
    if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::Radio)
      out += c.checked ? " [x]" : " [ ]";
    if (c.kind == ControlKind::Trackbar) out += " @" + std::to_string(c.value);
    if (!c.enabled) out += " (disabled)";
    out += "\n";
  }
  return out;
}

DialogModel::DialogModel() = default;

std::string DialogModel::Dump() const {
  std::string out = "[" + caption_ + "]\n" + controls_.Dump();
  // List contents follow after all the control lines, each headed by its control's id.
  for (const auto& c : controls_.all()) {
    if (c.kind == ControlKind::List && c.list != nullptr && c.visible) {
      out += "list " + std::to_string(c.id) + ":\n" + c.list->Dump();
    }
  }
  return out;
}

}  // namespace kestrun
