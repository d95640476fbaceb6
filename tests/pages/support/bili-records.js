'use strict';
// The native records of the video-site commands, as the program sends them.

// A logged-out login state; a logged-in one carries the session cookie.
function loginStatus(loggedIn = false) {
  if (!loggedIn) return { logged_in: false, cookie: null, user_info: null };
  return {
    logged_in: true,
    cookie: 'SESSDATA=secret-session; bili_jct=secret-csrf',
    user_info: { mid: 42, uname: '测试用户', face: 'https://i0.hdslb.com/face.jpg' },
  };
}

const LABELS = {
  127: '8K 超高清', 126: '杜比视界', 125: 'HDR 真彩', 120: '4K 超清', 116: '1080P60 高帧率',
  112: '1080P+ 高码率', 80: '1080P 高清', 74: '720P60 高帧率', 64: '720P 高清', 32: '480P 清晰',
  16: '360P 流畅', 6: '240P 极速',
};

// BiliVideoInfo offering the given quality codes.
function videoInfo(overrides = {}, codes = [80, 64, 32, 16]) {
  return {
    bvid: 'BV1xx411c7mD',
    title: '星空延时摄影',
    cover: 'https://i0.hdslb.com/bfs/archive/cover.jpg',
    author: '摄影师小王',
    duration: '03:25',
    qualities: codes.map((value) => ({ value, label: LABELS[value], need_login: value > 64 })),
    ...overrides,
  };
}

// BiliDownloadTask; the error status is written as the word "Error" with the text beside it.
function task(overrides = {}) {
  return {
    id: '1',
    bvid: 'BV1xx411c7mD',
    title: '星空延时摄影',
    cover: 'https://i0.hdslb.com/bfs/archive/cover.jpg',
    quality: 64,
    quality_label: '720P 高清',
    progress: 0,
    status: 'Pending',
    speed: '',
    file_path: null,
    error: null,
    ...overrides,
  };
}

// DownloadedVideo.
function downloadedVideo(overrides = {}) {
  return {
    id: 'a1',
    bvid: 'BV1xx411c7mD',
    title: '星空延时摄影',
    cover: 'https://via.placeholder.com/280x157/FB7299/FFFFFF?text=Video',
    quality_label: '720P 高清',
    file_path: 'C:\\Users\\li\\AppData\\Roaming\\Velmora\\downloads\\星空延时摄影_720P 高清.mp4',
    download_time: '2026-05-01 09:30',
    file_size: '12.50 MB',
    ...overrides,
  };
}

// BiliSearchResult.
function searchResult(overrides = {}) {
  return {
    bvid: 'BV1xx411c7mD',
    title: '超高清4K电脑动态壁纸',
    cover: '//i0.hdslb.com/bfs/archive/a.jpg',
    author: '壁纸达人',
    duration: '10:23',
    view: '12.5万',
    like: '8.9万',
    ...overrides,
  };
}

// The bytes of a 1x1 JPEG, as proxy_image answers them (a list of numbers).
const JPEG = Array.from(
  Buffer.from(
    '/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/yQALCAABAAEBAREA/8wABgAQEAX/2gAIAQEAAD8A0s8g/9k=',
    'base64',
  ),
);

module.exports = { loginStatus, videoInfo, task, downloadedVideo, searchResult, JPEG, LABELS };
