// The particle scenes are framed for a landscape window by their camera's vertical angle.
// On a portrait window that angle would span the longer side and cut the scene across, so
// there it spans the narrower side: what fits a landscape window's height fits a portrait
// window's width. It names nothing outside itself, so that a saved wallpaper can carry its
// text.
export function fieldOfView(degrees, aspect) {
  if (!(aspect > 0) || aspect >= 1) return degrees;
  return (360 / Math.PI) * Math.atan(Math.tan((degrees * Math.PI) / 360) / aspect);
}
