/* global VelmoraFormat */
// Choosing a picture or video: in the program its open dialog, in a browser the file picker
// where there is one, else a file input.
export const MEDIA_EXTENSIONS = [...VelmoraFormat.IMAGE_EXTENSIONS, ...VelmoraFormat.VIDEO_EXTENSIONS];

// The path chosen in the program's open dialog, or nothing when it is dismissed.
export async function chooseInProgram(filterName) {
  const chosen = await window.__VELMORA__.dialog.open({ multiple: false, filters: [{ name: filterName, extensions: MEDIA_EXTENSIONS }] });
  return Array.isArray(chosen) ? chosen[0] : chosen;
}

export function pickerTypes(description) {
  const dotted = (list) => list.map((e) => '.' + e);
  return [{ description, accept: { 'image/*': dotted(VelmoraFormat.IMAGE_EXTENSIONS), 'video/*': dotted(VelmoraFormat.VIDEO_EXTENSIONS) } }];
}

export function pickWithInput(inputEl, use) {
  inputEl.onchange = () => {
    const file = inputEl.files && inputEl.files[0];
    inputEl.value = '';
    if (file) use(file);
  };
  inputEl.click();
}
