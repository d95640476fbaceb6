'use strict';
// The custom wallpaper editor's background media and every way out: the cache (new and edit
// mode), export, the cloud upload and save-and-exit; and the player showing what the editor
// laid out, box for box.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');
const { withAccountEnv } = require('../support/account-env');
const { VelmoraParser, VelmoraExporter } = require('../../../frontend/custom/velmora-file.js');
const { component, wallpaperFile, cacheRecord, readCache, showPlayer, cacheQuery, boxesIn } = require('../support/custom-wallpapers');
const { openEditor, dragKind, dragBy, setField } = require('../support/custom-editor');

let env;
let service;
withAccountEnv((started) => ({ env, service } = started), { fresh: true });

const alerts = (dialogs) => dialogs.filter((d) => d.type === 'alert').map((d) => d.message);
const collected = (page) => page.evaluate(async () => (await import('/custom/js/editor/wallpaper-record.js')).collectWallpaper());
const toastText = (page) => page.evaluate(() => {
  const t = document.querySelector('.toast');
  return t && t.style.display !== 'none' ? t.textContent : null;
});
const canvasLook = (page) => page.evaluate(() => {
  const s = getComputedStyle(document.getElementById('canvas'));
  return { colour: s.backgroundColor, image: s.backgroundImage, size: s.backgroundSize, indicator: Boolean(document.querySelector('#canvas .video-indicator')) };
});

async function nameAs(page, name) {
  await page.waitForSelector('#nameDialog.show');
  await page.fill('#projectNameInput', name);
  await page.press('#projectNameInput', 'Enter');
  await page.clock.runFor(300);
}

// The program's asset scheme answers a request for a file's first byte with the whole length;
// the engine here has no such scheme, so a stand-in gives its answers (sizes by path; other
// paths fail as a missing file does). The requests are kept in window.__assetRequests.
function assetSizes(page, sizes) {
  return page.evaluate((known) => {
    window.__assetRequests = [];
    const real = window.fetch;
    window.fetch = (url, init) => {
      if (!String(url).startsWith('asset://localhost/')) return real(url, init);
      const path = decodeURIComponent(String(url).slice('asset://localhost/'.length));
      window.__assetRequests.push([path, new Headers(init && init.headers).get('range')]);
      if (!(path in known)) return Promise.reject(new TypeError('Failed to fetch'));
      return Promise.resolve(new Response('x', { status: 206, headers: { 'Content-Range': 'bytes 0-0/' + known[path] } }));
    };
  }, sizes);
}

describe('custom wallpaper editor: background media', () => {
  it('a file chosen in the program: shown from its path, never read, and written with its path', async () => {
    const chosen = [];
    const { page, api, dialogs, context } = await openEditor(env, { answers: { get_config: appConfig({ theme: 'light' }), 'dialog.open': () => chosen.shift() } });
    await assetSizes(page, { 'D:\\视频\\海.mp4': 300 * 1024 * 1024, 'C:\\图\\bg.png': 20000 });
    await page.click('#settingsBtn');
    await page.check('#bgMediaToggle');
    assert.equal(await page.isVisible('#bgMediaSection'), true);
    assert.equal(await page.isDisabled('#canvasColor'), true);
    assert.equal(await page.textContent('#bgMediaPreview'), '暂无媒体文件');

    chosen.push('D:\\视频\\海.mp4');
    await page.click('#selectBgMediaBtn');
    await until(async () => (await canvasLook(page)).indicator, 'the video indicator');
    const video = await canvasLook(page);
    assert.deepEqual([video.colour, video.image, video.indicator], ['rgb(26, 26, 29)', 'none', true]);
    assert.equal(await page.textContent('#bgMediaPreview'), '🎬视频: 海.mp4(预览禁用)');
    assert.equal(await page.textContent('#bgMediaPath'), 'D:\\视频\\海.mp4');
    assert.equal(await page.isVisible('#clearBgMediaBtn'), true);
    assert.deepEqual((await collected(page)).background, {
      hasMedia: true, color: '#FFFFFF', filePath: 'D:\\视频\\海.mp4', mediaPath: 'D:\\视频\\海.mp4', fileName: '海.mp4', mediaType: 'video',
    });
    const open = api.calls.find((c) => c.name === 'dialog.open');
    assert.deepEqual(open.args.filters, [{ name: '图片和视频文件', extensions: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'mp4', 'webm', 'ogg', 'mov', 'mkv'] }]);
    assert.equal(api.calls.filter((c) => c.name === 'fs.read_file').length, 0, 'a large video is not read to find its kind');

    chosen.push('C:\\图\\bg.png');
    await page.click('#selectBgMediaBtn');
    await until(async () => (await canvasLook(page)).image.startsWith('url('), 'the picture');
    const image = (await canvasLook(page)).image;
    assert.equal(image, `url("asset://localhost/${encodeURIComponent('C:\\图\\bg.png')}")`);
    await page.selectOption('#gridSize', '40');
    await page.evaluate(() => {
      const colour = document.getElementById('canvasColor');
      colour.value = '#ff0000';
      colour.dispatchEvent(new Event('input'));
    });
    assert.deepEqual(await canvasLook(page), { colour: 'rgb(26, 26, 29)', image, size: 'cover', indicator: false }, 'the grid and colour leave the picture alone');

    chosen.push('C:\\docs\\a.txt');
    await page.click('#selectBgMediaBtn');
    await until(() => alerts(dialogs).length === 1);
    assert.deepEqual(alerts(dialogs), ['请选择有效的图片或视频文件']);
    assert.equal((await collected(page)).background.mediaPath, 'C:\\图\\bg.png', 'the previous media stays');

    await page.click('#clearBgMediaBtn');
    assert.equal(await page.isChecked('#bgMediaToggle'), false);
    assert.equal(await page.isVisible('#bgMediaSection'), false);
    assert.deepEqual(await canvasLook(page), { colour: 'rgb(255, 255, 255)', image: (await canvasLook(page)).image, size: '40px 40px, 40px 40px', indicator: false });
    assert.match((await canvasLook(page)).image, /^linear-gradient/);
    assert.deepEqual((await collected(page)).background, { hasMedia: false, color: '#FFFFFF' });
    await context.close();
  });

  it('a file chosen in the program is held to the 500 MB limit by the size its asset address gives', async () => {
    const chosen = [];
    const { page, api, dialogs, context } = await openEditor(env, { answers: { 'dialog.open': () => chosen.shift() } });
    const MiB = 1024 * 1024;
    await assetSizes(page, { 'D:\\视频\\刚好.mp4': 500 * MiB, 'D:\\视频\\太大.mp4': 501 * MiB });
    await page.click('#settingsBtn');
    await page.check('#bgMediaToggle');
    const cases = [
      ['D:\\视频\\刚好.mp4', [], 'D:\\视频\\刚好.mp4'],
      ['D:\\视频\\太大.mp4', ['文件大小超过 500MB 限制'], 'D:\\视频\\刚好.mp4'],
      ['D:\\视频\\不见了.mp4', ['选择文件失败: 无法读取所选文件'], 'D:\\视频\\刚好.mp4'],
      // the dialog refused, in the framework's English
      [PageApi.reject('invalid args for command dialog.open: `filters` is not a list'), ['选择文件失败: 无法读取所选文件'], 'D:\\视频\\刚好.mp4'],
      // refused for its kind; nothing is asked of it
      ['D:\\视频\\说明.txt', ['请选择有效的图片或视频文件'], 'D:\\视频\\刚好.mp4'],
    ];
    for (const [path, alerted, kept] of cases) {
      const before = alerts(dialogs).length;
      chosen.push(path);
      await page.click('#selectBgMediaBtn');
      if (alerted.length) await until(() => alerts(dialogs).length === before + 1, 'the alert for ' + path);
      else await until(async () => (await page.textContent('#bgMediaPath')) === path, 'the media ' + path);
      assert.deepEqual(alerts(dialogs).slice(before), alerted, path);
      assert.equal((await collected(page)).background.mediaPath, kept, 'the media after ' + path);
    }
    assert.deepEqual(await page.evaluate(() => window.__assetRequests), [
      ['D:\\视频\\刚好.mp4', 'bytes=0-0'], ['D:\\视频\\太大.mp4', 'bytes=0-0'], ['D:\\视频\\不见了.mp4', 'bytes=0-0'],
    ]);
    assert.equal(api.calls.filter((c) => c.name === 'fs.read_file').length, 0, 'no file is read into the page');
    await context.close();
  });

  it('in a browser a picked file without a path is shown but written without media', async () => {
    const { page, context } = await openEditor(env, { desktop: false });
    await page.evaluate(() => (window.showOpenFilePicker = undefined));
    await page.click('#settingsBtn');
    await page.check('#bgMediaToggle');
    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#selectBgMediaBtn')]);
    await chooser.setFiles({ name: '一像素.png', mimeType: 'image/png', buffer: png });
    await until(async () => (await canvasLook(page)).image.startsWith('url("blob:'), 'the picture');
    assert.equal(await page.textContent('#bgMediaPath'), '一像素.png');
    assert.deepEqual((await collected(page)).background, { hasMedia: false, color: '#FFFFFF' });
    // A file over 500 MB is refused and the picture stays.
    const refused = await page.evaluate(async () => {
      const { processBgMediaFile } = await import('/custom/js/editor/background-media.js');
      const messages = [];
      window.alert = (m) => messages.push(m);
      processBgMediaFile({ name: 'big.mp4', type: 'video/mp4', size: 500 * 1024 * 1024 + 1, blob: null }, null);
      return messages;
    });
    assert.deepEqual(refused, ['文件大小超过 500MB 限制']);
    assert.match((await canvasLook(page)).image, /^url\("blob:/);
    await context.close();
  });
});

describe('custom wallpaper editor: saving', () => {
  it('new mode: the name first, then a new record at every save; back saves once more', async () => {
    const opened = await env.open('__fixtures__/host.html?src=/custom/editor.html', { clock: new Date('2026-05-04T10:00:00Z'), answers: { get_config: { theme: 'dark' } } });
    const frame = await until(() => opened.page.mainFrame().childFrames()[0], 'the frame');
    await frame.waitForSelector('#saveBtn');
    for (let step = 0; step < 40 && !(await frame.$('#component-1')); step++) await opened.page.clock.runFor(20);
    const { dialogs } = opened;

    await frame.click('#saveBtn');
    await frame.waitForSelector('#nameDialog.show');
    await frame.click('#nameCancel');
    await opened.page.clock.runFor(300);
    assert.deepEqual(await readCache(frame), {}, 'cancelled: nothing saved');

    await frame.click('#saveBtn');
    await frame.waitForSelector('#nameDialog.show');
    await frame.fill('#projectNameInput', '   ');
    await frame.click('#nameConfirm');
    assert.deepEqual(alerts(dialogs), ['请输入项目名称']);
    assert.equal(await frame.isVisible('#nameDialog'), true);
    await frame.fill('#projectNameInput', ' 晨光 ');
    await frame.press('#projectNameInput', 'Enter');
    await opened.page.clock.runFor(300);
    await until(async () => Object.keys(await readCache(frame)).length === 1, 'the first record');
    assert.equal(await frame.textContent('#editorTitle'), '晨光');
    assert.equal(await toastText(frame), '已保存到缓存');

    await frame.click('#backBtn');
    await until(async () => (await opened.page.evaluate(() => window.received)).length === 1, 'the back message');
    assert.deepEqual(await opened.page.evaluate(() => window.received), [{ action: 'goBack' }]);
    const records = Object.values(await readCache(frame));
    assert.equal(records.length, 2);
    for (const r of records) {
      assert.deepEqual([r.projectName, r.hasMedia, r.id.startsWith('wallpaper_')], ['晨光', false, true]);
      const { metadata } = VelmoraParser.parse(Buffer.from(r.buffer));
      assert.deepEqual([metadata.theme, metadata.background.color, metadata.components.length], ['dark', '#1A1A1D', 1]);
    }
    await opened.context.close();
  });

  it('a cache that refuses the record says so in the page\'s words and keeps nothing', async () => {
    const { page, dialogs, context } = await openEditor(env, { desktop: false });
    await page.evaluate(() => {
      IDBObjectStore.prototype.add = () => {
        throw new DOMException('Encountered full disk while opening backing store for indexedDB.open.', 'QuotaExceededError');
      };
    });
    await page.click('#saveBtn');
    await nameAs(page, '满了');
    await until(() => alerts(dialogs).length === 1, 'the failure');
    assert.deepEqual(alerts(dialogs), ['保存失败: 无法写入壁纸缓存']);
    assert.deepEqual(await readCache(page), {});
    await context.close();
  });

  it('cancelling the name during save-and-exit stays in the editor and saves nothing', async () => {
    const { page, context } = await openEditor(env, { desktop: false });
    await page.click('#backBtn');
    await page.waitForSelector('#nameDialog.show');
    await page.press('#projectNameInput', 'Escape');
    await page.clock.runFor(300);
    assert.match(page.url(), /editor\.html$/);
    assert.deepEqual(await readCache(page), {});
    await context.close();
  });

  it('edit mode saves over its record; in a browser back opens the library', async () => {
    const KEY = 'wallpaper_1777000000000';
    const file = wallpaperFile({ components: [component('clock', { id: '1', x: 500, y: 300 })] });
    const { page, context } = await openEditor(env, { desktop: false, edit: KEY, records: [{ key: KEY, record: cacheRecord(KEY, file, { projectName: '旧名' }) }] });
    await page.waitForSelector('#component-1');
    await dragBy(page, { x: 510, y: 366 }, 100, 0);
    await page.click('#saveBtn');
    await until(async () => (await toastText(page)) === '项目已更新', 'the update');
    const cache = await readCache(page);
    assert.deepEqual(Object.keys(cache), [KEY]);
    assert.equal(cache[KEY].projectName, '旧名');
    assert.equal(VelmoraParser.parse(Buffer.from(cache[KEY].buffer)).metadata.components[0].x, 600);
    await Promise.all([page.waitForURL(/custom\/custom\.html$/), page.click('#backBtn')]);
    assert.equal(Object.keys(await readCache(page)).length, 1);
    await context.close();
  });

  it('a valid file with every optional field keeps its name and every field through the editor', async () => {
    const KEY = 'wallpaper_1777000000001';
    const every = require('../fixtures/every-field-wallpaper.json');
    const file = VelmoraExporter.serialize(every);
    const { page, dialogs, context } = await openEditor(env, { edit: KEY, records: [{ key: KEY, record: cacheRecord(KEY, file, { projectName: '导入时的文件名', hasMedia: true }) }] });
    await page.waitForSelector('#component-7');
    assert.equal(await page.textContent('#editorTitle'), every.projectName);
    await page.click('#saveBtn');
    await until(async () => (await toastText(page)) === '项目已更新', 'the update');
    const kept = (await readCache(page))[KEY];
    assert.deepEqual([kept.projectName, kept.hasMedia], [every.projectName, true]);
    const { metadata } = VelmoraParser.parse(Buffer.from(kept.buffer));
    // The time of writing and the editor's own theme are the editor's; the rest is the file's.
    assert.deepEqual({ ...metadata, createdAt: every.createdAt, theme: every.theme }, every);
    assert.deepEqual(alerts(dialogs), []);
    await context.close();
  });

  it('export in the program: written where the save dialog says, success only once written', async () => {
    let savePath = 'C:\\导出\\晨光.velmora';
    let write = null;
    const { page, api, dialogs, context } = await openEditor(env, {
      answers: {
        'dialog.save': () => savePath,
        'fs.write_file': (args) => (write ? write(args) : null),
      },
    });
    await page.click('#exportBtn');
    await nameAs(page, '晨光');
    await until(() => api.calls.some((c) => c.name === 'fs.write_file'), 'the write');
    const saveCall = api.calls.find((c) => c.name === 'dialog.save');
    assert.deepEqual([saveCall.args.filters, saveCall.args.defaultPath], [[{ name: 'Velmora 壁纸文件', extensions: ['velmora'] }], '晨光.velmora']);
    const written = api.calls.find((c) => c.name === 'fs.write_file').args;
    assert.equal(written.path, 'C:\\导出\\晨光.velmora');
    const bytes = Buffer.from(written.data, 'base64');
    assert.equal(bytes.subarray(0, 4).toString(), 'VLM2');
    assert.equal(VelmoraParser.parse(bytes).metadata.components[0].type, 'clock');
    await until(async () => (await toastText(page)) === '壁纸导出成功！');

    // Dismissed: nothing written, nothing downloaded, nothing said. The dialog starts in the
    // folder written to.
    const downloads = [];
    page.on('download', (d) => downloads.push(d));
    savePath = null;
    await page.clock.runFor(2500);
    await page.click('#exportBtn');
    await until(() => api.calls.filter((c) => c.name === 'dialog.save').length === 2);
    assert.equal(api.calls.filter((c) => c.name === 'dialog.save')[1].args.defaultPath, 'C:\\导出\\晨光.velmora');
    assert.equal(api.calls.filter((c) => c.name === 'fs.write_file').length, 1);
    assert.equal(await toastText(page), null);

    // A write that fails is reported in the page's words, not called a success; the folder it
    // failed in is not where the next export starts.
    savePath = 'Z:\\只读\\晨光.velmora';
    write = () => PageApi.reject('failed to write file Z:\\只读\\晨光.velmora: Permission denied');
    await page.click('#exportBtn');
    await until(() => alerts(dialogs).length === 1, 'the failure');
    assert.deepEqual(alerts(dialogs), ['导出失败: 无法写入所选文件']);
    assert.equal(await toastText(page), null);
    assert.deepEqual(downloads, []);
    savePath = null;
    await page.click('#exportBtn');
    await until(() => api.calls.filter((c) => c.name === 'dialog.save').length === 4);
    assert.equal(api.calls.filter((c) => c.name === 'dialog.save')[3].args.defaultPath, 'C:\\导出\\晨光.velmora');
    await context.close();
  });

  it('export and import in the program start in the folder of the last file written or read, kept over pages', async () => {
    const paths = { save: null, open: null };
    const { page, api, dialogs, context } = await openEditor(env, {
      answers: {
        'dialog.save': () => paths.save,
        'dialog.open': () => paths.open,
        'fs.read_file': () => Buffer.from(wallpaperFile({ components: [component('clock')] })).toString('base64'),
      },
    });
    const proposed = (name) => api.calls.filter((c) => c.name === name).at(-1).args.defaultPath;
    const exportTo = async (path) => {
      paths.save = path;
      const before = api.calls.length;
      await page.click('#exportBtn');
      if (!(await page.textContent('#editorTitle')).includes('晨光')) await nameAs(page, '晨光');
      await until(() => api.calls.slice(before).some((c) => c.name === (path ? 'fs.write_file' : 'dialog.save')), 'the export');
      await page.clock.runFor(2500);
      return proposed('dialog.save');
    };
    // Each file written decides where the next starts: its folder, with the project's name.
    const WRITTEN = [
      [null, '晨光.velmora'],
      ['/home/用户/壁纸/别的名字.velmora', '晨光.velmora'],
      ['/晨光.velmora', '/home/用户/壁纸/晨光.velmora'],
      ['C:\\晨光.velmora', '/晨光.velmora'],
      ['C:\\导出\\子\\a.velmora', 'C:\\晨光.velmora'],
      [null, 'C:\\导出\\子\\晨光.velmora'],
    ];
    for (const [written, expected] of WRITTEN) assert.equal(await exportTo(written), expected, String(written));

    // The library, another page of the program, imports from there; the file read decides the next.
    const importFrom = async (path) => {
      paths.open = path;
      const before = alerts(dialogs).length;
      await page.click('#importCard');
      await page.click('#localImportBtn');
      await page.clock.runFor(300);
      await until(() => alerts(dialogs).length > before, 'the import');
      return proposed('dialog.open');
    };
    await page.goto(env.origin + '/custom/custom.html');
    await page.waitForFunction(() => document.getElementById('importCard') !== null);
    await page.clock.runFor(1000); // the cards have appeared
    assert.equal(await importFrom('/media/优盘/旧的.velmora'), 'C:\\导出\\子');
    assert.equal(await importFrom('/media/优盘/旧的.velmora'), '/media/优盘');
    assert.deepEqual(alerts(dialogs), ['「旧的」导入成功！', '「旧的」导入成功！']);
    await page.goto(env.origin + '/custom/editor.html');
    await page.waitForFunction(() => document.getElementById('propertyBody').childElementCount > 0);
    await page.clock.runFor(1000);
    assert.equal(await exportTo(null), '/media/优盘/晨光.velmora');
    await context.close();
  });

  it('export in a browser is a download of the file, under a name a file can have', async () => {
    const { page, context } = await openEditor(env, { desktop: false });
    const [download] = await Promise.all([page.waitForEvent('download'), (async () => {
      await page.click('#exportBtn');
      await nameAs(page, '下载的 <i>桌面</i>');
    })()]);
    assert.equal(download.suggestedFilename(), '下载的 _i_桌面__i_.velmora');
    const chunks = [];
    for await (const chunk of await download.createReadStream()) chunks.push(chunk);
    assert.equal(VelmoraParser.parse(Buffer.concat(chunks)).metadata.components.length, 1);
    assert.equal(await toastText(page), '壁纸导出成功！');
    await context.close();
  });
});

describe('custom wallpaper editor: the cloud', () => {
  const settings = () => ({ account_service: service.base });

  it('signed in: the file goes up as a form named after the project', async () => {
    service.addUser({ username: 'uploader', email: 'u@example.com', password: 'secret1' });
    const { page, dialogs, context } = await openEditor(env, { settings: settings(), cookies: [service.signIn('uploader')] });
    await page.click('#cloudBtn');
    await nameAs(page, '云上');
    await until(() => (service.wallpapers.get('uploader') || []).length === 1, 'the upload');
    const [stored] = service.wallpapers.get('uploader');
    assert.deepEqual([stored.name, stored.filename, stored.type], ['云上', '云上.velmora', 'application/octet-stream']);
    assert.equal(VelmoraParser.parse(stored.data).metadata.components[0].type, 'clock');
    await until(async () => (await toastText(page)) === '保存到云端成功！');

    service.overrides['POST /api/wallpapers'] = () => ({ status: 413, body: { success: false, message: '配额已满' } });
    await page.click('#cloudBtn');
    await until(() => alerts(dialogs).length === 1);
    service.overrides['POST /api/wallpapers'] = () => ({ body: { success: false } });
    await page.click('#cloudBtn');
    await until(() => alerts(dialogs).length === 2);
    // Dropped, or answered with no JSON: the page's words, not the engine's.
    service.overrides['POST /api/wallpapers'] = () => 'drop';
    await page.click('#cloudBtn');
    await until(() => alerts(dialogs).length === 3);
    service.overrides['POST /api/wallpapers'] = () => ({ status: 502, body: '<html>Bad Gateway</html>' });
    await page.click('#cloudBtn');
    await until(() => alerts(dialogs).length === 4);
    assert.deepEqual(alerts(dialogs), ['保存失败: 配额已满', '保存失败: 未知错误', '保存到云端失败: 云端服务没有正常回应', '保存到云端失败: 云端服务没有正常回应']);
    await context.close();
  });

  it('signed out it asks to sign in; unreachable it says so', async () => {
    const { page, dialogs, context } = await openEditor(env, { settings: settings(), confirm: false });
    await page.click('#cloudBtn');
    await until(() => dialogs.length === 1);
    assert.deepEqual(dialogs, [{ type: 'confirm', message: '您尚未登录，是否跳转到登录页面？' }]);
    assert.equal(await page.isVisible('#nameDialog'), false);
    service.setDown(true);
    await page.click('#cloudBtn');
    await until(() => dialogs.length === 2);
    assert.deepEqual(alerts(dialogs), ['无法连接到服务器，请检查网络']);
    assert.equal(service.requests.filter((r) => r.method === 'POST').length, 0);
    await context.close();
  });
});

describe('custom wallpaper editor and player', () => {
  it('the player shows what the editor laid out, box for box', async () => {
    const { page, context } = await openEditor(env, { answers: { get_config: { theme: 'dark' } } });
    const PLACES = [['weather', 400, 20], ['countdown', 660, 20], ['schedule', 400, 200], ['audio', 720, 200], ['media', 720, 330]];
    for (const [kind, x, y] of PLACES) await dragKind(page, kind, x, y);
    // One moved and resized by hand, one sized through the panel, one in glass.
    const audio = await page.locator('#component-5').boundingBox();
    await dragBy(page, { x: audio.x + 50, y: audio.y + 50 }, 23, 41);
    const corner = await page.locator('#component-5 .resize-handle.corner').boundingBox();
    await dragBy(page, { x: corner.x + 6, y: corner.y + 6 }, 37, 19);
    await page.click('#component-3');
    await setField(page, '宽度', 333);
    await setField(page, '高度', 177);
    await setField(page, '背景', '#336699');
    await page.locator('#propertyBody label.switch', { hasText: '液态玻璃' }).locator('input').check();
    const inEditor = await boxesIn(page, '#canvas', '#canvas .component');
    const looks = () => page.evaluate(() => [...document.querySelectorAll('#canvas .component .component-content')].map((c) => {
      const s = getComputedStyle(c);
      return [s.backgroundColor, s.backdropFilter];
    }));
    const editorLooks = await looks();

    await page.click('#saveBtn');
    await nameAs(page, '排版');
    await until(async () => Object.keys(await readCache(page)).length === 1);
    const [key] = Object.keys(await readCache(page));
    await showPlayer(page, env.origin, cacheQuery(key));
    const inPlayer = await boxesIn(page, '#canvas', '#canvas .component');
    assert.equal(inPlayer.length, 6);
    assert.deepEqual(inPlayer, inEditor);
    assert.deepEqual(await looks(), editorLooks);
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), 'dark');
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('canvas')).backgroundColor), 'rgb(26, 26, 29)');
    await context.close();
  });
});
