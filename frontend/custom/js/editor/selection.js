// The selected component, and the panel that shows it (set once at start).
let selected = null;
let show = () => {};

export const selectedComponent = () => selected;

export function showSelectionWith(panel) {
  show = panel;
}

// The panel shows the selected component anew.
export function showSelection() {
  show();
}

export function selectComponent(comp) {
  if (selected && selected !== comp) selected.box.classList.remove('selected');
  selected = comp;
  if (comp) comp.box.classList.add('selected');
  show();
}
