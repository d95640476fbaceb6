// Background pictures and videos that a settings page keeps for its display page: the
// IndexedDB store that holds the file as a data URL, the broadcast message that brings a
// new file to a display that is already showing, and how a display page puts one behind
// everything.
//
//   BackgroundMedia.MAX_BYTES                          80 MiB, the largest file taken
//   BackgroundMedia.store(dbName, storeName, notOpen)  -> { open, put, get, remove, close, isOpen }
//       every operation rejects with Error(notOpen) while the database is not open
//   BackgroundMedia.refusal(file, { sizeFirst, tooLarge }) -> the alert text that refuses a file, or null
//   BackgroundMedia.typeOf(file)                       "video" or "image"
//   BackgroundMedia.readAsDataURL(file)                -> Promise of the data URL
//   BackgroundMedia.readChosen(input, options)         -> { file, type, data } of the chosen file, or null
//   BackgroundMedia.post(channel, data, mediaType)     one "bgMedia" message
//   BackgroundMedia.listen(channel, handler)           handler(data, mediaType) for each message with data
//   BackgroundMedia.display()                          -> { apply(data, mediaType), follow(channel),
//       showStored(db, id, failLog) } for a display page
//   BackgroundMedia.preview(box, src, mediaType, autoplay)  the settings pages' preview in box
const BackgroundMedia = (function () {
  'use strict';
  const MAX_BYTES = 80 * 1024 * 1024;

  function store(dbName, storeName, notOpen) {
    let db = null;

    // Version 1; the store is created with key path "id" when it is missing. The connection
    // lets go when another page deletes or upgrades the database (the control page's factory
    // reset), so that the deletion is not left blocked while this page stays open.
    function open() {
      return new Promise((resolve, reject) => {
        const request = indexedDB.open(dbName, 1);
        request.onupgradeneeded = () => {
          const upgrading = request.result;
          if (!upgrading.objectStoreNames.contains(storeName)) upgrading.createObjectStore(storeName, { keyPath: 'id' });
        };
        request.onsuccess = () => {
          const opened = request.result;
          opened.onversionchange = () => {
            opened.close();
            if (db === opened) db = null;
          };
          db = opened;
          resolve();
        };
        request.onerror = () => reject(request.error);
      });
    }

    function run(mode, work) {
      if (!db) return Promise.reject(new Error(notOpen));
      return new Promise((resolve, reject) => {
        let request;
        try {
          const tx = db.transaction(storeName, mode);
          request = work(tx.objectStore(storeName));
          tx.oncomplete = () => resolve(request.result);
          tx.onerror = () => reject(tx.error || request.error);
          tx.onabort = () => reject(tx.error || new Error(notOpen));
        } catch (error) {
          reject(error);
        }
      });
    }

    return Object.freeze({
      open,
      put: (record) => run('readwrite', (s) => s.put(record)),
      get: (id) => run('readonly', (s) => s.get(id)),
      remove: (id) => run('readwrite', (s) => s.delete(id)),
      close() {
        if (db) db.close();
        db = null;
      },
      isOpen: () => db !== null,
    });
  }

  const isMedia = (file) => file.type.startsWith('image/') || file.type.startsWith('video/');

  // Files over MAX_BYTES (refused with the page's own text) and files that are neither
  // picture nor video; the pages test the two in different orders.
  function refusal(file, options) {
    const tooLarge = file.size > MAX_BYTES ? options.tooLarge : null;
    const wrongType = isMedia(file) ? null : '请选择有效的图片或视频文件';
    return options.sizeFirst ? tooLarge || wrongType : wrongType || tooLarge;
  }

  function typeOf(file) {
    return file.type.startsWith('video/') ? 'video' : 'image';
  }

  function readAsDataURL(file) {
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(file);
    });
  }

  // The file chosen in the input, read as a data URL: { file, type, data }, or null once an
  // alert has refused it or said it could not be read (a refused file is taken out of the
  // input). options: those of refusal, and reading(on), called with true before the read
  // and with false after one that failed.
  async function readChosen(input, options) {
    const file = input.files && input.files[0];
    if (!file) return null;
    const refused = refusal(file, options);
    if (refused) {
      alert(refused);
      input.value = '';
      return null;
    }
    const type = typeOf(file);
    const reading = options.reading || (() => {});
    reading(true);
    try {
      return { file, type, data: await readAsDataURL(file) };
    } catch (error) {
      alert('读取文件失败');
      reading(false);
      return null;
    }
  }

  // The channel is opened for each message and closed at once; what was posted is still
  // delivered.
  function post(channel, data, mediaType) {
    const ch = new BroadcastChannel(channel);
    ch.postMessage({ type: 'bgMedia', data, mediaType });
    ch.close();
  }

  function listen(channel, handler) {
    const ch = new BroadcastChannel(channel);
    ch.onmessage = (event) => {
      const message = event.data;
      if (message && message.type === 'bgMedia' && message.data) handler(message.data, message.mediaType);
    };
    return ch;
  }

  // Only data URLs of pictures and videos go into the page, and no text that could end the
  // CSS url() it is written into.
  function isMediaData(data) {
    return typeof data === 'string' && /^data:(image|video)\//i.test(data) && !/["\\\n\r]/.test(data);
  }

  function display() {
    let video = null;

    function apply(data, mediaType) {
      if (!isMediaData(data)) return false;
      if (video) {
        video.remove();
        video = null;
      }
      const body = document.body;
      if (mediaType === 'video') {
        video = document.createElement('video');
        video.className = 'bg-media-video';
        video.muted = true;
        video.loop = true;
        video.autoplay = true;
        video.playsInline = true;
        video.setAttribute('muted', '');
        Object.assign(video.style, {
          position: 'fixed', top: '0', left: '0', width: '100%', height: '100%', objectFit: 'cover', zIndex: '-1', pointerEvents: 'none',
        });
        video.src = data;
        body.insertBefore(video, body.firstChild);
        body.style.background = 'transparent';
      } else {
        body.style.background = 'url("' + data + '") center / cover no-repeat';
      }
      return true;
    }

    // Shows what the settings page posts on the channel.
    function follow(channel) {
      return listen(channel, (data, mediaType) => apply(data, mediaType === 'video' ? 'video' : 'image'));
    }

    // Shows the record kept under id in the database (db: name, storeName, notOpen, as for
    // store); true when it is shown. A failure is logged with failLog.
    async function showStored(db, id, failLog) {
      const conn = store(db.name, db.storeName, db.notOpen);
      try {
        await conn.open();
        const record = await conn.get(id);
        return Boolean(record && record.data && apply(record.data, record.type || 'image'));
      } catch (error) {
        console.error(failLog, error);
        return false;
      } finally {
        conn.close();
      }
    }

    return Object.freeze({ apply, follow, showStored });
  }

  // A muted, looping video (playing by itself when asked) or a picture fills the box.
  function preview(box, src, mediaType, autoplay) {
    box.textContent = '';
    let el;
    if (mediaType === 'video') {
      el = document.createElement('video');
      el.muted = true;
      el.loop = true;
      el.autoplay = Boolean(autoplay);
    } else {
      el = document.createElement('img');
      el.alt = '背景图片';
    }
    el.src = src;
    box.appendChild(el);
    return el;
  }

  return Object.freeze({ MAX_BYTES, store, refusal, typeOf, readAsDataURL, readChosen, post, listen, display, preview });
})();
