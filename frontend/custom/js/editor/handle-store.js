// The browser's file handle of the background media, kept in the editor's own database.
let handleDb = null;

export function initBgMediaDB() {
  return new Promise((resolve) => {
    const request = indexedDB.open('VelmoraEditorDB', 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains('fileHandles')) request.result.createObjectStore('fileHandles', { keyPath: 'id' });
    };
    request.onsuccess = () => {
      handleDb = request.result;
      resolve();
    };
    request.onerror = () => {
      console.error('打开媒体数据库失败:', request.error);
      resolve();
    };
  });
}

function handleStore(mode, work) {
  return new Promise((resolve, reject) => {
    if (!handleDb) {
      reject(new Error('媒体数据库未打开'));
      return;
    }
    const tx = handleDb.transaction('fileHandles', mode);
    work(tx.objectStore('fileHandles'));
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
  });
}

export function saveFileHandle(handle) {
  return handleStore('readwrite', (store) => store.put({ id: 'bgMedia', handle, timestamp: Date.now() }));
}

export function deleteFileHandle() {
  return handleStore('readwrite', (store) => store.delete('bgMedia'));
}
