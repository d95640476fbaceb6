// The custom wallpaper file (".velmora"): its reader and its writer, shared by the library,
// the editor and the player. A file comes from disk or from the cloud, so the reader trusts
// nothing in it: every declared length is checked against the bytes before anything is read,
// the metadata must have the shape the writer gives it, and what reaches the pages is a
// cleaned copy: every key the format knows, with what a valid file carries kept as it is,
// and only values of the wrong form or unsafe ones (numbers out of range, colours that are
// no colours, media paths that are no local file) put back to their defaults. A fault gives
// no partial result: a wrong magic or length the format's error, metadata that is no JSON
// the JSON parser's own error, JSON that is no wallpaper the reader's.
/* global PageErrors */
const VelmoraFormat = (function () {
  'use strict';

  const INVALID = '无效的 Velmora 文件格式';
  const NOT_A_WALLPAPER = '无效的文件格式';
  // The metadata of the second form is scrambled with this key; every reader and the
  // writer share it, and it is never stored in a file.
  const SCRAMBLE_KEY = 'Vm7qLx2Rk9P';
  const HEADER = 10;

  const KINDS = ['clock', 'countdown', 'weather', 'schedule', 'audio', 'media'];
  const DEFAULT_SIZES = {
    clock: [200, 80],
    countdown: [200, 100],
    weather: [220, 140],
    schedule: [300, 400],
    audio: [200, 100],
    media: [300, 200],
  };
  const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp'];
  const VIDEO_EXTENSIONS = ['mp4', 'webm', 'ogg', 'mov', 'mkv'];
  const DAYS = ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'];

  // Defaults of every key the writer puts, by kind (after the common keys).
  const DEFAULTS = {
    clock: { fontSize: '48', fontColor: '#FFFFFF' },
    countdown: { targetTime: null, eventName: '', showDays: false, fontSize: '32', fontColor: '#FFFFFF' },
    weather: {
      bgColor1: '#4ECDC4', bgColor2: '#4ECDC4', bgOpacity1: '15', bgOpacity2: '5',
      tempColor: '#4ECDC4', textColor: '#2D3436', descColor: '#636E72',
    },
    schedule: {
      title: '课程表', weekday: '周一', showProgress: false,
      headerBgColor: '#4ECDC4', headerTextColor: '#FFFFFF', timeColor: '#4ECDC4', nameColor: '#2D3436',
      itemBgColor: '#F8F9FA', activeBgColor: '#4ECDC4', activeTextColor: '#FFFFFF',
    },
    audio: { barCount: 8, fontColor: '#4ECDC4' },
    media: { mediaType: '', mediaPath: '', fileName: '' },
  };
  const SCHEDULE_COLOURS = ['headerBgColor', 'headerTextColor', 'timeColor', 'nameColor', 'itemBgColor', 'activeBgColor', 'activeTextColor'];

  // Ranges of the numbers a file may carry. Positions and sizes are CSS pixels of a desktop.
  const POSITION_LIMIT = 20000;
  const SIZE_LIMIT = 20000;
  const FONT_SIZE = [1, 1000];
  const BAR_COUNT = [4, 16];
  const OPACITY = [0, 100];

  // The format's failures are sentences for the user (the page kit's PageError, where a page
  // has loaded it). Metadata that is no JSON fails with the JSON parser's own SyntaxError.
  const fileError = (text) => (typeof PageErrors !== 'undefined' ? PageErrors.error(text) : new Error(text));

  function fail() {
    throw fileError(INVALID);
  }

  function notAWallpaper() {
    throw fileError(NOT_A_WALLPAPER);
  }

  function isObject(v) {
    return v !== null && typeof v === 'object' && !Array.isArray(v);
  }

  function has(o, key) {
    return Object.prototype.hasOwnProperty.call(o, key);
  }

  // A colour of the editor's choosers: "#" and six hexadecimal digits.
  function isColour(v) {
    return typeof v === 'string' && /^#[0-9a-fA-F]{6}$/.test(v);
  }

  function colour(v, fallback) {
    return isColour(v) ? v : fallback;
  }

  // A finite number (or the text of one), held within [lo, hi]; else the fallback.
  function number(v, lo, hi, fallback) {
    let n = NaN;
    if (typeof v === 'number') n = v;
    else if (typeof v === 'string' && /^\s*-?\d+(\.\d+)?\s*$/.test(v)) n = Number(v);
    if (!Number.isFinite(n)) return fallback;
    return Math.min(hi, Math.max(lo, n));
  }

  function text(v, fallback) {
    return typeof v === 'string' ? v : fallback;
  }

  function flag(v) {
    return v === true || v === 'true';
  }

  function extensionOf(path) {
    const name = String(path).split(/[\\/]/).pop();
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
  }

  function fileNameOf(path) {
    return String(path).split(/[\\/]/).pop();
  }

  // The name under which a wallpaper is proposed for saving: the project name with what a
  // Windows file name cannot hold replaced by "_" (a name may be anything the user typed,
  // "/" and markup included), no dots or blanks at its end, no device name, and short
  // enough for one path component.
  const DEVICE_NAME = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;
  const NAME_LIMIT = 120; // characters; with the extension well under 255 UTF-16 units
  function exportFileName(projectName) {
    let name = Array.from(String(projectName).replace(/[<>:"/\\|?*\u0000-\u001f\u007f]/g, '_'))
      .slice(0, NAME_LIMIT)
      .join('')
      .replace(/[. ]+$/, '');
    if (!name) name = '_';
    if (DEVICE_NAME.test(name)) name += '_';
    return name + '.velmora';
  }

  // "image", "video" or "" by the extension of a local path ("#" and "?" are parts of names).
  function kindOfPath(path) {
    const ext = extensionOf(path);
    if (IMAGE_EXTENSIONS.includes(ext)) return 'image';
    if (VIDEO_EXTENSIONS.includes(ext)) return 'video';
    return '';
  }

  // A media path from a file is used only when it names a local file of an allowed kind:
  // a drive path ("C:\…", "C:/…") or a rooted path of this machine ("/…"); never a network
  // share ("\\server\…", "//server/…"), an address of another scheme or a relative path.
  function isLocalMediaPath(path) {
    if (typeof path !== 'string' || path.length === 0 || path.length > 4096) return false;
    if (/[\u0000-\u001f\u007f]/.test(path)) return false;
    const drive = /^[A-Za-z]:[\\/]/.test(path);
    const rooted = path[0] === '/' && path[1] !== '/' && path[1] !== '\\';
    if (!drive && !rooted) return false;
    return kindOfPath(path) !== '';
  }

  // A media component chosen where no path was known keeps the file's bare name ("logo.png"):
  // no folder, no drive or scheme, nothing but a name of an allowed kind. It names no file to
  // load (the program's file addresses take absolute paths only), so the component shows
  // its placeholder with the name.
  function isBareMediaName(name) {
    if (typeof name !== 'string' || name.length === 0 || name.length > 255) return false;
    if (/[\\/:\u0000-\u001f\u007f]/.test(name)) return false;
    return kindOfPath(name) !== '';
  }

  // "image" or "video", or a MIME type of either.
  function mediaTypeOf(v) {
    return typeof v === 'string' && /^(image|video)(\/[A-Za-z0-9.+-]{1,100})?$/.test(v) ? v : '';
  }

  const CLOCK_TIME = /^([01]?\d|2[0-3]):[0-5]\d$/;
  const ROW_TIME = /^\d{1,2}:\d{2}(\s*-\s*\d{1,2}:\d{2})?$/;
  // The time the editor shows (and writes) on the one row of a day without courses.
  const NO_TIME = '--:--';

  // Times get the editor's two-digit hours: courses are ordered by their time texts, and
  // "9:00" would come after "10:00".
  const twoDigitHours = (time) => time.trim().replace(/^(\d):/, '0$1:');

  function cleanCourse(c) {
    if (!isObject(c)) return null;
    const out = {};
    if (typeof c.startTime === 'string' && CLOCK_TIME.test(c.startTime)) out.startTime = twoDigitHours(c.startTime);
    if (typeof c.endTime === 'string' && (c.endTime === '' || CLOCK_TIME.test(c.endTime))) out.endTime = twoDigitHours(c.endTime);
    if (typeof c.time === 'string' && ROW_TIME.test(c.time)) out.time = c.time.split('-').map(twoDigitHours).join('-');
    else if (c.time === NO_TIME) out.time = NO_TIME;
    if (typeof c.name === 'string') out.name = c.name;
    return out;
  }

  function cleanCourses(list) {
    return Array.isArray(list) ? list.map(cleanCourse).filter(Boolean) : [];
  }

  function cleanScheduleData(data) {
    if (!isObject(data)) return undefined;
    const out = {};
    for (const day of DAYS) {
      if (has(data, day) && Array.isArray(data[day])) out[day] = cleanCourses(data[day]);
    }
    return out;
  }

  function cleanTarget(v) {
    if (typeof v !== 'string' || !Number.isFinite(Date.parse(v))) return null;
    return v;
  }

  function fontSize(v, fallback) {
    return String(number(v, FONT_SIZE[0], FONT_SIZE[1], Number(fallback)));
  }

  function opacity(v, fallback) {
    return String(number(v, OPACITY[0], OPACITY[1], Number(fallback)));
  }

  const OWN_KEYS = {
    clock(c) {
      const d = DEFAULTS.clock;
      return { fontSize: fontSize(c.fontSize, d.fontSize), fontColor: colour(c.fontColor, d.fontColor) };
    },
    countdown(c) {
      const d = DEFAULTS.countdown;
      return {
        targetTime: cleanTarget(c.targetTime),
        eventName: text(c.eventName, d.eventName),
        showDays: flag(c.showDays),
        fontSize: fontSize(c.fontSize, d.fontSize),
        fontColor: colour(c.fontColor, d.fontColor),
      };
    },
    weather(c) {
      const d = DEFAULTS.weather;
      return {
        bgColor1: colour(c.bgColor1, d.bgColor1),
        bgColor2: colour(c.bgColor2, d.bgColor2),
        bgOpacity1: opacity(c.bgOpacity1, d.bgOpacity1),
        bgOpacity2: opacity(c.bgOpacity2, d.bgOpacity2),
        tempColor: colour(c.tempColor, d.tempColor),
        textColor: colour(c.textColor, d.textColor),
        descColor: colour(c.descColor, d.descColor),
      };
    },
    schedule(c) {
      const d = DEFAULTS.schedule;
      const out = { title: text(c.title, d.title), weekday: text(c.weekday, d.weekday), showProgress: flag(c.showProgress) };
      for (const key of SCHEDULE_COLOURS) out[key] = colour(c[key], d[key]);
      const data = cleanScheduleData(c.scheduleData);
      if (data) out.scheduleData = data;
      out.courses = cleanCourses(c.courses);
      return out;
    },
    audio(c) {
      const d = DEFAULTS.audio;
      return {
        barCount: Math.round(number(c.barCount, BAR_COUNT[0], BAR_COUNT[1], d.barCount)),
        fontColor: colour(c.fontColor, d.fontColor),
      };
    },
    media(c) {
      const type = c.mediaType === 'image' || c.mediaType === 'video' ? c.mediaType : '';
      return {
        mediaType: type,
        mediaPath: isLocalMediaPath(c.mediaPath) || isBareMediaName(c.mediaPath) ? c.mediaPath : '',
        fileName: text(c.fileName, ''),
      };
    },
  };

  // The editor's number of a component: the id without a leading "comp-" or "component-".
  // Any text serves (the pages use it only as an element's id and data); none, or one that
  // is empty once stripped, is numbered on.
  function idText(v) {
    if (typeof v !== 'string' && !(typeof v === 'number' && Number.isFinite(v))) return '';
    let id = String(v);
    if (id.startsWith('comp-')) id = id.slice(5);
    if (id.startsWith('component-')) id = id.slice(10);
    return id;
  }

  // Every component keeps its id when it is usable and unique; the others are numbered on
  // from the highest number in the file.
  function assignIds(records) {
    const ids = records.map((r) => idText(r.id));
    const seen = new Set();
    let next = 1 + ids.reduce((max, id) => (/^\d{1,15}$/.test(id) ? Math.max(max, Number(id)) : max), 0);
    return ids.map((id) => {
      if (id && !seen.has(id)) {
        seen.add(id);
        return id;
      }
      while (seen.has(String(next))) next++;
      const fresh = String(next++);
      seen.add(fresh);
      return fresh;
    });
  }

  function cleanComponent(c, id) {
    const [w, h] = DEFAULT_SIZES[c.type];
    const out = {
      id,
      type: c.type,
      x: Math.round(number(c.x, -POSITION_LIMIT, POSITION_LIMIT, 0)),
      y: Math.round(number(c.y, -POSITION_LIMIT, POSITION_LIMIT, 0)),
      width: Math.round(number(c.width, 1, SIZE_LIMIT, w)),
      height: Math.round(number(c.height, 1, SIZE_LIMIT, h)),
      bgColor: c.bgColor === 'transparent' ? 'transparent' : colour(c.bgColor, c.type === 'schedule' ? '#FFFFFF' : 'transparent'),
      glass: c.glass === true,
    };
    return Object.assign(out, OWN_KEYS[c.type](c));
  }

  function cleanBackground(b) {
    const out = { hasMedia: b.hasMedia === true };
    if (isColour(b.color)) out.color = b.color;
    if (isLocalMediaPath(b.filePath)) out.filePath = b.filePath;
    if (isLocalMediaPath(b.mediaPath)) out.mediaPath = b.mediaPath;
    if (typeof b.fileName === 'string') out.fileName = b.fileName;
    const type = mediaTypeOf(b.mediaType);
    if (type) out.mediaType = type;
    return out;
  }

  // The metadata as the pages may use it; JSON that is no wallpaper fails.
  function cleanMetadata(meta) {
    if (!isObject(meta) || !Array.isArray(meta.components) || !isObject(meta.background)) notAWallpaper();
    for (const c of meta.components) {
      if (!isObject(c) || typeof c.type !== 'string' || !KINDS.includes(c.type)) notAWallpaper();
    }
    const ids = assignIds(meta.components);
    const out = {
      version: typeof meta.version === 'number' && Number.isFinite(meta.version) ? meta.version : 2,
      createdAt: typeof meta.createdAt === 'string' ? meta.createdAt : null,
    };
    if (meta.theme !== undefined && meta.theme !== null) out.theme = meta.theme === 'dark' ? 'dark' : 'light';
    out.background = cleanBackground(meta.background);
    out.components = meta.components.map((c, i) => cleanComponent(c, ids[i]));
    if (typeof meta.projectName === 'string') out.projectName = meta.projectName;
    return out;
  }

  return Object.freeze({
    SCRAMBLE_KEY, HEADER, DEFAULT_SIZES, DEFAULTS, IMAGE_EXTENSIONS, VIDEO_EXTENSIONS,
    fail, isColour, kindOfPath, fileNameOf, exportFileName, cleanMetadata,
  });
})();

const VelmoraParser = (function () {
  'use strict';
  const decoder = new TextDecoder('utf-8');

  function bytesOf(input) {
    if (input instanceof Uint8Array) return input;
    if (input instanceof ArrayBuffer) return new Uint8Array(input);
    if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    return VelmoraFormat.fail();
  }

  // The scrambling is its own inverse; a fresh array comes back.
  function xorDecrypt(bytes, key) {
    const data = bytesOf(bytes);
    const k = new TextEncoder().encode(key);
    const out = new Uint8Array(data.length);
    for (let i = 0; i < data.length; i++) out[i] = data[i] ^ k[i % k.length];
    return out;
  }

  // UTF-8 text of a stretch of the bytes; a stretch beyond the end is a format error.
  function readString(bytes, offset, length) {
    const data = bytesOf(bytes);
    if (offset < 0 || length < 0 || offset + length > data.length) VelmoraFormat.fail();
    return decoder.decode(data.subarray(offset, offset + length));
  }

  function parse(input) {
    const data = bytesOf(input);
    if (data.length < VelmoraFormat.HEADER) VelmoraFormat.fail();
    const magic = readString(data, 0, 4);
    if (magic !== 'VLM1' && magic !== 'VLM2') VelmoraFormat.fail();
    const isV2 = magic === 'VLM2';
    const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
    const version = view.getUint16(4, true);
    const n = view.getUint32(6, true);
    if (n > data.length - VelmoraFormat.HEADER) VelmoraFormat.fail();
    let meta = data.subarray(VelmoraFormat.HEADER, VelmoraFormat.HEADER + n);
    if (isV2) meta = xorDecrypt(meta, VelmoraFormat.SCRAMBLE_KEY);
    // Text that is no JSON fails with the JSON parser's own error.
    const raw = JSON.parse(decoder.decode(meta));
    const metadata = VelmoraFormat.cleanMetadata(raw);
    let backgroundMedia = null;
    if (!isV2 && raw.background.hasMedia === true) {
      const at = VelmoraFormat.HEADER + n;
      if (data.length - at < 4) VelmoraFormat.fail();
      const m = view.getUint32(at, true);
      if (m > data.length - at - 4) VelmoraFormat.fail();
      backgroundMedia = data.slice(at + 4, at + 4 + m);
    }
    return { version, metadata, backgroundMedia, isV2 };
  }

  return Object.freeze({ version: 2, parse, xorDecrypt, readString });
})();

const VelmoraExporter = (function () {
  'use strict';

  function xorEncrypt(bytes, key) {
    return VelmoraParser.xorDecrypt(bytes, key);
  }

  // The whole second-form file: header, then the scrambled compact JSON.
  function serialize(metadata) {
    const meta = xorEncrypt(new TextEncoder().encode(JSON.stringify(metadata)), VelmoraFormat.SCRAMBLE_KEY);
    const out = new Uint8Array(VelmoraFormat.HEADER + meta.length);
    const view = new DataView(out.buffer);
    out.set([0x56, 0x4c, 0x4d, 0x32]); // "VLM2"
    view.setUint16(4, 2, true);
    view.setUint32(6, meta.length, true);
    out.set(meta, VelmoraFormat.HEADER);
    return out;
  }

  // collect() gives the metadata of the editor's canvas (it may be a promise).
  async function exportFile(collect) {
    return serialize(await collect());
  }

  return Object.freeze({ version: 2, magic: 'VLM2', export: exportFile, serialize, xorEncrypt });
})();

if (typeof module !== 'undefined' && module.exports) {
  module.exports = { VelmoraFormat, VelmoraParser, VelmoraExporter };
}
