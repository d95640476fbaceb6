// The cloud-wallpaper calls of the account service as the library and the editor make them:
// the service's cookies go along, no other header is added, and an answer's status does not
// decide for the page (the answer's `success` does). Needs page-settings.js and api-config.js.
const CloudWallpapers = (function () {
  'use strict';
  const endpoints = API_CONFIG.endpoints;

  function request(endpoint, options) {
    return fetch(getApiUrl(endpoint), { credentials: 'include', ...(options || {}) });
  }

  // The answer's JSON object; a network failure or an answer that is not JSON rejects.
  async function json(endpoint, options) {
    const answer = await (await request(endpoint, options)).json();
    if (answer === null || typeof answer !== 'object') throw PageErrors.error('请求失败');
    return answer;
  }

  // True when the service knows the user as signed in.
  async function signedIn() {
    const answer = await json(endpoints.checkAuth);
    return answer.success === true && answer.isLoggedIn === true;
  }

  // True when signed in. Otherwise the user is told that the service cannot be reached
  // (with the caller's text), or asked whether to go to the login page.
  async function ensureSignedIn(unreachable) {
    let ok;
    try {
      ok = await signedIn();
    } catch (error) {
      alert(unreachable);
      return false;
    }
    if (!ok && window.confirm('您尚未登录，是否跳转到登录页面？')) window.location.href = '../auth/index.html';
    return ok;
  }

  function list() {
    return json(endpoints.wallpapers);
  }

  // The stored file's bytes; a status outside 200-299 fails with "下载失败".
  async function download(id) {
    const response = await api.getWallpaper(id);
    if (!response.ok) throw PageErrors.error('下载失败');
    return new Uint8Array(await response.arrayBuffer());
  }

  function remove(id) {
    return json(endpoints.wallpaper(id), { method: 'DELETE' });
  }

  // A multipart upload: `name`, and `file` named after the project.
  function upload(name, bytes) {
    const form = new FormData();
    form.append('name', name);
    form.append('file', new Blob([bytes], { type: 'application/octet-stream' }), name + '.velmora');
    return api.saveWallpaper(form);
  }

  return Object.freeze({ ensureSignedIn, list, download, remove, upload });
})();
