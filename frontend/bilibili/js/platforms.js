// The video platforms the browser window opens, by the service settings' addresses.
export const PLATFORMS = [
  { key: 'bilibili', name: '哔哩哔哩', setting: 'bili_www', logo: 'logos/bilibili.svg' },
  { key: 'youtube', name: 'YouTube', setting: 'youtube_www', logo: 'logos/youtube.svg' },
  { key: 'iqiyi', name: '爱奇艺', setting: 'iqiyi_www', logo: 'logos/iqiyi.svg' },
  { key: 'tencent', name: '腾讯视频', setting: 'tencent_video', logo: 'logos/tencent.svg' },
  { key: 'mgtv', name: '芒果TV', setting: 'mgtv_www', logo: 'logos/mgtv.svg' },
].map((p) => ({ ...p, url: PageSettings.base(p.setting) + '/' }));
