// The account and cloud-wallpaper service, in one place for every page that talks to it.
// Its base address is a setting of the program (page-settings.js, loaded first).
const API_CONFIG = {
  BASE_URL: PageSettings.base('account_service'),
  endpoints: {
    register: '/api/register',
    login: '/api/login',
    logout: '/api/logout',
    me: '/api/me',
    checkAuth: '/api/check-auth',
    updateProfile: '/api/update-profile',
    wallpapers: '/api/wallpapers',
    wallpaper: (id) => '/api/wallpapers/' + encodeURIComponent(id),
  },
};

function getApiUrl(endpoint) {
  return API_CONFIG.BASE_URL + endpoint;
}

async function apiFetch(endpoint, options = {}) {
  const response = await fetch(getApiUrl(endpoint), {
    credentials: 'include',
    ...options,
    headers: { 'Content-Type': 'application/json', ...(options.headers || {}) },
  });
  if (!response.ok) {
    const answer = await response.json().catch(() => ({ message: '请求失败' }));
    throw new Error((answer && answer.message) || 'HTTP ' + response.status);
  }
  return response.json();
}

const api = {
  register: (data) => apiFetch(API_CONFIG.endpoints.register, { method: 'POST', body: JSON.stringify(data) }),
  login: (data) => apiFetch(API_CONFIG.endpoints.login, { method: 'POST', body: JSON.stringify(data) }),
  updateProfile: (data) =>
    apiFetch(API_CONFIG.endpoints.updateProfile, { method: 'POST', body: JSON.stringify(data) }),
  logout: () => apiFetch(API_CONFIG.endpoints.logout, { method: 'POST' }),
  getMe: () => apiFetch(API_CONFIG.endpoints.me),
  checkAuth: () => apiFetch(API_CONFIG.endpoints.checkAuth),
  getWallpapers: () => apiFetch(API_CONFIG.endpoints.wallpapers),
  saveWallpaper: async (formData) => {
    const response = await fetch(getApiUrl(API_CONFIG.endpoints.wallpapers), {
      method: 'POST',
      credentials: 'include',
      body: formData,
    });
    return response.json();
  },
  getWallpaper: (id) => fetch(getApiUrl(API_CONFIG.endpoints.wallpaper(id)), { credentials: 'include' }),
  deleteWallpaper: (id) => apiFetch(API_CONFIG.endpoints.wallpaper(id), { method: 'DELETE' }),
};

if (typeof module !== 'undefined' && module.exports) {
  module.exports = { API_CONFIG, getApiUrl, apiFetch, api };
}
