// The program's commands this page calls. Login answers carry the session cookie: only
// whether the login holds leaves this file.
const { invoke } = VelmoraPage;

const holds = (status) => !!(status && status.logged_in === true);

export const isLoggedIn = async () => holds(await invoke('check_bili_login'));
export const logout = () => invoke('logout_bili');
export const captchaParams = () => invoke('get_bili_captcha_params');
export const newQrCode = () => invoke('get_qr_code');
export const qrCodeStatus = (key) => invoke('check_qr_code_status', { key });
// passed: the captcha's parameters and result.
export const passwordLogin = async (username, password, passed) =>
  holds(
    await invoke('pwd_login_bili', {
      username,
      password,
      token: passed.params.token,
      challenge: passed.params.challenge,
      validate: passed.result.validate,
      seccode: passed.result.seccode,
    }),
  );
export const sendSmsCode = (tel, passed) =>
  invoke('send_sms_code', {
    cid: 86,
    tel,
    token: passed.params.token,
    challenge: passed.params.challenge,
    validate: passed.result.validate,
    seccode: passed.result.seccode,
  });
export const smsLogin = async (tel, code, captchaKey) => holds(await invoke('sms_login_bili', { cid: 86, tel, code, captchaKey }));
export const parseVideo = (bvid) => invoke('parse_bili_video', { bvid });
export const imageBytes = (url) => invoke('proxy_image', { url });
export const startDownload = (entry) => invoke('start_bili_download', { taskId: entry.id, bvid: entry.bvid, quality: entry.quality });
export const downloadTasks = () => invoke('get_bili_download_tasks');
export const removeTask = (taskId) => invoke('remove_bili_task', { taskId });
export const downloadedVideos = () => invoke('scan_downloaded_videos');
export const setAsWallpaper = (item) => invoke('set_bili_video_as_wallpaper', { filePath: item.filePath, title: item.title });
export const deleteVideoFile = (filePath) => invoke('delete_video_file', { filePath });
