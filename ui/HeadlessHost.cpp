/*
 * Stands in for a real windowing layer by keeping a visible flag and a rectangle for each window,
 * in a map keyed by the window's address. Calls that change a window go through StateOf, which
 * adds a missing entry, while the const queries only look one up.
 */
#include "ui/HeadlessHost.h"

namespace kestrun {

HeadlessHost::State& HeadlessHost::StateOf(const Window& window) {
  auto it = windows_.find(&window);
  if (it == windows_.end()) it = windows_.emplace(&window, State{false, default_geometry}).first;
  return it->second;
}

DialogResult HeadlessHost::RunModal(Window& window) {
  StateOf(window).visible = true;
  window.BeginModal(nullptr);
  while (!window.HasEnded()) {
    // An unset modal_turn also ends the loop, so a dialog that nothing drives cannot hang the run.
    if (!modal_turn || !modal_turn()) break;
  }
  window.FinishModal();
  // Asked again after FinishModal, because the loop may have been left by the break with the
  // dialog still open.
  const DialogResult result = window.HasEnded() ? window.Result() : DialogResult::Cancel;
  // The geometry stays known after the run, so the owner can save it.
  StateOf(window).visible = false;
  return result;
}

void HeadlessHost::Create(Window& window) { StateOf(window); }
void HeadlessHost::Show(Window& window) { StateOf(window).visible = true; }
void HeadlessHost::Hide(Window& window) { StateOf(window).visible = false; }
void HeadlessHost::Raise(Window& window) { StateOf(window); }
void HeadlessHost::Move(Window& window, int left, int top) {
  State& s = StateOf(window);
  s.geometry.left = left;
  s.geometry.top = top;
}
void HeadlessHost::Destroy(Window& window) { windows_.erase(&window); }

bool HeadlessHost::IsVisible(const Window& window) const {
  auto it = windows_.find(&window);
  return it != windows_.end() && it->second.visible;
}

Rect HeadlessHost::Geometry(const Window& window) const {
  auto it = windows_.find(&window);
  // An unknown window gives a plain Rect{}, not default_geometry.
  return it == windows_.end() ? Rect{} : it->second.geometry;
}

void HeadlessHost::SetGeometry(const Window& window, const Rect& geometry) {
  StateOf(window).geometry = geometry;
}

}  // namespace kestrun
