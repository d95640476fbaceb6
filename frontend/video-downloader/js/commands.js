// The program's commands this page calls.
const { invoke } = VelmoraPage;

// Each answers with the tool's version.
export const toolVersion = () => invoke('check_ytdlp_exists');
export const fetchTool = () => invoke('download_ytdlp');
export const parseVideo = (url) => invoke('parse_generic_video', { url });
export const startDownload = (taskId, video, formatId) =>
  invoke('start_generic_download', { taskId, url: video.url, platform: video.platform, formatId });
export const downloadTasks = () => invoke('get_generic_download_tasks');
export const cancelDownload = (taskId) => invoke('cancel_generic_download', { taskId });
export const removeTask = (taskId) => invoke('remove_generic_task', { taskId });
