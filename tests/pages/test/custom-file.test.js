'use strict';
// The custom wallpaper file script on its own, in Node: a table of small crafted files.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { VelmoraFormat, VelmoraParser, VelmoraExporter } = require('../../../frontend/custom/velmora-file.js');

const KEY = Buffer.from(VelmoraFormat.SCRAMBLE_KEY, 'ascii');
const INVALID = '无效的 Velmora 文件格式';
const NOT_A_WALLPAPER = '无效的文件格式';
// What the JSON parser of this engine says of a text that is no JSON.
const jsonError = (text) => {
  try {
    JSON.parse(text);
  } catch (error) {
    return error.message;
  }
  return null;
};

function scramble(bytes) {
  return Buffer.from(bytes.map((b, i) => b ^ KEY[i % KEY.length]));
}

// A file put together by hand: magic, version, declared N (default: the real length),
// metadata (scrambled for VLM2), then whatever tail the case needs.
function craft({ magic = 'VLM2', version = 2, meta, metaBytes, n, tail = Buffer.alloc(0) }) {
  let body = metaBytes || Buffer.from(typeof meta === 'string' ? meta : JSON.stringify(meta), 'utf8');
  const declared = n === undefined ? body.length : n;
  if (magic === 'VLM2') body = scramble(body);
  const head = Buffer.alloc(10);
  head.write(magic, 0, 'latin1');
  head.writeUInt16LE(version, 4);
  head.writeUInt32LE(declared, 6);
  return Buffer.concat([head, body, tail]);
}

function u32(n) {
  const b = Buffer.alloc(4);
  b.writeUInt32LE(n);
  return b;
}

const clock = (over = {}) => ({ id: '1', type: 'clock', x: 10, y: 20, width: 200, height: 80, bgColor: 'transparent', glass: false, fontSize: '48', fontColor: '#FFFFFF', ...over });
const meta = (over = {}) => ({
  version: 2,
  createdAt: '2026-05-04T10:00:00.000Z',
  theme: 'dark',
  background: { hasMedia: false, color: '#112233' },
  components: [clock()],
  ...over,
});

describe('custom wallpaper file', () => {
  const ROUND_TRIPS = [
    { name: 'second form without media', meta: meta() },
    {
      name: 'second form with a media path',
      meta: meta({ background: { hasMedia: true, color: '#FFFFFF', filePath: 'C:\\Users\\li\\海边.mp4', mediaPath: 'C:\\Users\\li\\海边.mp4', fileName: '海边.mp4', mediaType: 'video' } }),
    },
    {
      name: 'non-ASCII texts are UTF-8 and N counts their bytes',
      meta: meta({
        components: [
          { id: '2', type: 'countdown', x: 0, y: 0, width: 200, height: 100, bgColor: '#4ECDC4', glass: true, targetTime: '2026-06-07T01:00:00.000Z', eventName: '高考 🎓', showDays: true, fontSize: '32', fontColor: '#FFFFFF' },
        ],
      }),
    },
    { name: 'background only', meta: meta({ components: [] }) },
  ];
  for (const c of ROUND_TRIPS) {
    it(`round trip: ${c.name}`, () => {
      const bytes = VelmoraExporter.serialize(c.meta);
      const text = Buffer.from(JSON.stringify(c.meta), 'utf8');
      assert.equal(bytes.length, 10 + text.length, 'exactly 10 + N bytes');
      assert.equal(Buffer.from(bytes).readUInt32LE(6), text.length);
      assert.equal(Buffer.from(bytes.subarray(0, 4)).toString('latin1'), 'VLM2');
      assert.equal(Buffer.from(bytes).readUInt16LE(4), 2);
      assert.ok(!Buffer.from(bytes).includes(Buffer.from('"components"')), 'the metadata is scrambled');
      const parsed = VelmoraParser.parse(bytes);
      assert.deepEqual(parsed, { version: 2, metadata: c.meta, backgroundMedia: null, isV2: true });
      // Bytes appended after the file are not read.
      const longer = Buffer.concat([Buffer.from(bytes), Buffer.from('trailing junk')]);
      assert.deepEqual(VelmoraParser.parse(longer).metadata, c.meta);
    });
  }

  it('a valid file that carries every optional field reads back whole', () => {
    const every = require('../fixtures/every-field-wallpaper.json');
    assert.deepEqual(VelmoraParser.parse(VelmoraExporter.serialize(every)).metadata, every);
    // Texts of other accepted forms read as the writer's.
    const other = JSON.parse(JSON.stringify(every));
    Object.assign(other.components[0], { fontSize: 56 });
    Object.assign(other.components[1], { showDays: 'true' });
    Object.assign(other.components[3], { showProgress: 'true' });
    assert.deepEqual(VelmoraParser.parse(VelmoraExporter.serialize(other)).metadata, every);
  });

  it('the first form carries its media inside, only when hasMedia is true', () => {
    const media = Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
    const withMedia = meta({ background: { hasMedia: true, color: '#FFFFFF', mediaType: 'image/png', fileName: 'a.png' } });
    const plainJson = Buffer.from(JSON.stringify(withMedia));
    const v1 = craft({ magic: 'VLM1', version: 7, metaBytes: plainJson, tail: Buffer.concat([u32(media.length), media, Buffer.from('xx')]) });
    const parsed = VelmoraParser.parse(v1);
    assert.equal(parsed.isV2, false);
    assert.equal(parsed.version, 7);
    assert.deepEqual(Buffer.from(parsed.backgroundMedia), media);
    assert.equal(parsed.metadata.background.mediaType, 'image/png');

    const without = craft({ magic: 'VLM1', meta: meta() });
    assert.equal(VelmoraParser.parse(without).backgroundMedia, null);
    // The second form has nothing after its metadata, whatever hasMedia says.
    const v2 = craft({ meta: withMedia, tail: Buffer.concat([u32(3), Buffer.from('abc')]) });
    assert.equal(VelmoraParser.parse(v2).backgroundMedia, null);
  });

  it('the scrambling repeats the key every 11 bytes and undoes itself', () => {
    const data = Uint8Array.from({ length: 23 }, (_, i) => i * 7);
    const once = VelmoraParser.xorDecrypt(data, VelmoraFormat.SCRAMBLE_KEY);
    assert.equal(once[0], data[0] ^ KEY[0]);
    assert.equal(once[11], data[11] ^ KEY[0]);
    assert.equal(once[22], data[22] ^ KEY[0]);
    assert.equal(once[12], data[12] ^ KEY[1]);
    assert.deepEqual(VelmoraExporter.xorEncrypt(once, VelmoraFormat.SCRAMBLE_KEY), data);
    assert.equal(VelmoraFormat.SCRAMBLE_KEY.length, 11);
    assert.match(VelmoraFormat.SCRAMBLE_KEY, /^[A-Za-z0-9]{11}$/);
  });

  // Each failure has one text: the format's for the bytes, the JSON parser's own for a text
  // that is no JSON, and the reader's for JSON that is no wallpaper.
  const full = craft({ meta: meta() });
  const BAD = [
    { name: 'empty', bytes: Buffer.alloc(0), message: INVALID },
    { name: 'shorter than the header', bytes: full.subarray(0, 9), message: INVALID },
    { name: 'wrong magic', bytes: craft({ magic: 'VLM3', meta: meta() }), message: INVALID },
    { name: 'magic in lower case', bytes: craft({ magic: 'vlm2', meta: meta() }), message: INVALID },
    { name: 'N beyond the end', bytes: craft({ meta: meta(), n: 0xffffffff }), message: INVALID },
    { name: 'N one byte too long', bytes: full.subarray(0, full.length - 1), message: INVALID },
    { name: 'M field missing', bytes: craft({ magic: 'VLM1', meta: meta({ background: { hasMedia: true } }) }), message: INVALID },
    { name: 'M beyond the end', bytes: craft({ magic: 'VLM1', meta: meta({ background: { hasMedia: true } }), tail: Buffer.concat([u32(0x7fffffff), Buffer.from('abc')]) }), message: INVALID },
    { name: 'not bytes at all', bytes: 'VLM2', message: INVALID },
    { name: 'metadata not JSON', bytes: craft({ meta: '{"version":2,' }), message: jsonError('{"version":2,') },
    { name: 'metadata scrambled under another key', bytes: craft({ magic: 'VLM1', metaBytes: scramble(Buffer.from(JSON.stringify(meta()))) }), message: jsonError(scramble(Buffer.from(JSON.stringify(meta()))).toString('utf8')) },
    { name: 'metadata an array', bytes: craft({ meta: [meta()] }), message: NOT_A_WALLPAPER },
    { name: 'metadata a number', bytes: craft({ meta: 5 }), message: NOT_A_WALLPAPER },
    { name: 'metadata null', bytes: craft({ meta: 'null' }), message: NOT_A_WALLPAPER },
    { name: 'components not an array', bytes: craft({ meta: meta({ components: { 0: clock() } }) }), message: NOT_A_WALLPAPER },
    { name: 'background missing', bytes: craft({ meta: meta({ background: undefined }) }), message: NOT_A_WALLPAPER },
    { name: 'background a text', bytes: craft({ meta: meta({ background: '#fff' }) }), message: NOT_A_WALLPAPER },
    { name: 'a component that is not an object', bytes: craft({ meta: meta({ components: [clock(), 'clock'] }) }), message: NOT_A_WALLPAPER },
    { name: 'a component of an unknown kind', bytes: craft({ meta: meta({ components: [clock({ type: 'script' })] }) }), message: NOT_A_WALLPAPER },
    { name: 'a component of an inherited kind name', bytes: craft({ meta: meta({ components: [clock({ type: 'constructor' })] }) }), message: NOT_A_WALLPAPER },
    { name: 'deeply nested metadata', bytes: craft({ meta: '['.repeat(200000) + ']'.repeat(200000) }), message: NOT_A_WALLPAPER },
  ];
  for (const c of BAD) {
    it(`refused: ${c.name}`, () => {
      assert.ok(c.message, 'a text for the case');
      assert.throws(() => VelmoraParser.parse(c.bytes), { message: c.message });
    });
  }

  it('readString reads UTF-8 and refuses a stretch beyond the end', () => {
    const bytes = Buffer.from('VLM2课程表', 'utf8');
    assert.equal(VelmoraParser.readString(bytes, 4, 9), '课程表');
    assert.equal(VelmoraParser.readString(Buffer.from([0xff, 0x41]), 0, 2), '\ufffdA');
    assert.throws(() => VelmoraParser.readString(bytes, 4, 10), { message: INVALID });
  });

  // What a hostile or damaged file becomes once read: every value the pages use is clean.
  const CLEANED = [
    {
      name: 'ids lose their prefix; duplicate, missing and empty ones are numbered on; any text serves',
      components: [clock({ id: 'comp-4' }), clock({ id: '4' }), clock({ id: 'component-x_1' }), clock({ id: '"><img>' }), clock({ id: undefined }), clock({ id: 9 }), clock({ id: 'comp-' }), clock({ id: '时钟 一' }), clock({ id: { toString: 1 } })],
      check: (cs) => assert.deepEqual(cs.map((c) => c.id), ['4', '10', 'x_1', '"><img>', '11', '9', '12', '时钟 一', '13']),
    },
    {
      name: 'a huge bar count, a fractional one and a text one stay within 4 to 16',
      components: [{ id: '1', type: 'audio', barCount: 1e9 }, { id: '2', type: 'audio', barCount: 0 }, { id: '3', type: 'audio', barCount: '12' }, { id: '4', type: 'audio', barCount: 7.6 }],
      check: (cs) => assert.deepEqual(cs.map((c) => c.barCount), [16, 4, 12, 8]),
    },
    {
      name: 'only valid colours survive',
      components: [
        clock({ fontColor: 'url(http://evil/x.png)', bgColor: 'red;background:url(x)' }),
        { id: '2', type: 'weather', bgColor1: '#abcdef', tempColor: 'expression(alert(1))', textColor: '#12345', descColor: 42 },
        { id: '3', type: 'schedule', bgColor: 'transparent', headerBgColor: '#000000' },
      ],
      check: (cs) => {
        assert.equal(cs[0].fontColor, '#FFFFFF');
        assert.equal(cs[0].bgColor, 'transparent');
        assert.deepEqual([cs[1].bgColor1, cs[1].tempColor, cs[1].textColor, cs[1].descColor], ['#abcdef', '#4ECDC4', '#2D3436', '#636E72']);
        assert.deepEqual([cs[2].bgColor, cs[2].headerBgColor, cs[2].itemBgColor], ['transparent', '#000000', '#F8F9FA']);
      },
    },
    {
      name: 'numbers are finite and within range; wrong types take the defaults',
      components: [
        { id: '1', type: 'media', x: 1e999, y: '30', width: -5, height: 'tall' },
        clock({ x: 5e6, width: 1e7, fontSize: 99999 }),
        clock({ fontSize: '24px', glass: 'yes' }),
      ],
      check: (cs) => {
        assert.deepEqual([cs[0].x, cs[0].y, cs[0].width, cs[0].height], [0, 30, 1, 200]);
        assert.deepEqual([cs[1].x, cs[1].width, cs[1].fontSize], [20000, 20000, '1000']);
        assert.deepEqual([cs[2].fontSize, cs[2].glass], ['48', false]);
      },
    },
    {
      // A bare file name is what the editor keeps of a file chosen without a path.
      name: 'media paths: absolute local paths and bare file names of media kinds only',
      components: [
        'C:\\Users\\li\\a.PNG', 'D:/v/b.mkv', '/home/li/c.webm', '/home/li/#1 ?.png', 'logo.png', '海边 #2.MP4',
        '\\\\server\\share\\d.png', '//server/share/e.png', '/\\server\\f.png', 'http://evil.example/g.png', 'file:///C:/h.png',
        '../up.png', 'sub/dir.png', 'sub\\dir.png', 'C:up.png', 'http:x.png', 'bare.html', 'no-extension', 'C:\\x\\script.html', 'C:\\x\\a.png\u0000.exe', 'a.png\n', 7,
      ].map((p, i) => ({ id: String(i + 1), type: 'media', mediaType: 'image', mediaPath: p, fileName: 'n' })),
      check: (cs) => assert.deepEqual(cs.map((c) => c.mediaPath), ['C:\\Users\\li\\a.PNG', 'D:/v/b.mkv', '/home/li/c.webm', '/home/li/#1 ?.png', 'logo.png', '海边 #2.MP4',
        '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '']),
    },
    {
      name: 'texts stay texts; a countdown target that does not read as a time is none',
      components: [
        { id: '1', type: 'countdown', eventName: '<img src=x onerror=alert(1)>', targetTime: 'soon', showDays: 'true' },
        { id: '2', type: 'countdown', eventName: { toString: 1 }, targetTime: 12345 },
        { id: '3', type: 'media', mediaType: 'script', fileName: ['x'] },
      ],
      check: (cs) => {
        assert.deepEqual([cs[0].eventName, cs[0].targetTime, cs[0].showDays], ['<img src=x onerror=alert(1)>', null, true]);
        assert.deepEqual([cs[1].eventName, cs[1].targetTime], ['', null]);
        assert.deepEqual([cs[2].mediaType, cs[2].fileName], ['', '']);
      },
    },
    {
      name: 'a schedule keeps only days, courses and times of the written forms',
      components: [{
        id: '1', type: 'schedule', title: 7,
        scheduleData: {
          mon: [{ startTime: '09:00', endTime: '', name: '数学' }, { startTime: '25:00', endTime: 'x', name: 3 }, 'x'],
          // one-digit hours are read in the form's two-digit form
          tue: [{ startTime: '9:00', endTime: '9:45', name: '物理' }, { startTime: '10:00', endTime: '10:45', name: '化学' }],
          wed: 'no', __proto__x: [], sun: [],
        },
        courses: [{ time: '08:00-09:30', name: '语文' }, { time: 'javascript:', name: '英语' }, { time: '8:00 - 9:30', name: '历史' }, { time: '7:50', name: '早读' }, { time: '--:--', name: '暂无课程' }],
      }],
      check: ([c]) => {
        assert.equal(c.title, '课程表');
        assert.deepEqual(c.scheduleData, {
          mon: [{ startTime: '09:00', endTime: '', name: '数学' }, {}],
          tue: [{ startTime: '09:00', endTime: '09:45', name: '物理' }, { startTime: '10:00', endTime: '10:45', name: '化学' }],
          sun: [],
        });
        assert.deepEqual(c.courses, [{ time: '08:00-09:30', name: '语文' }, { name: '英语' }, { time: '08:00-09:30', name: '历史' }, { time: '07:50', name: '早读' }, { time: '--:--', name: '暂无课程' }]);
        const starts = c.scheduleData.tue.map((t) => t.startTime);
        assert.deepEqual([...starts].sort(), starts, 'the texts sort in time order');
      },
    },
  ];
  for (const c of CLEANED) {
    it(`cleaned: ${c.name}`, () => {
      const { metadata } = VelmoraParser.parse(craft({ meta: meta({ components: c.components }) }));
      c.check(metadata.components);
    });
  }

  it('cleaned: background keys of the wrong form are dropped', () => {
    const bg = { hasMedia: 'true', color: 'url(x)', filePath: '\\\\nas\\bg.mp4', mediaPath: 'C:\\bg.txt', fileName: 5, mediaType: 'text/html' };
    const { metadata } = VelmoraParser.parse(craft({ meta: meta({ background: bg, theme: 'neon' }) }));
    assert.deepEqual(metadata.background, { hasMedia: false });
    assert.equal(metadata.theme, 'light');
    assert.equal('theme' in VelmoraParser.parse(craft({ meta: meta({ theme: undefined }) })).metadata, false);
  });

  it('the proposed export name holds only what a file name can', () => {
    const cases = [
      ['我的冬日', '我的冬日.velmora'],
      ['我的冬日 <i>桌面</i>', '我的冬日 _i_桌面__i_.velmora'],
      ['a/b\\c:d*e?f"g|h', 'a_b_c_d_e_f_g_h.velmora'],
      ['tab\tand\nline', 'tab_and_line.velmora'],
      ['结尾. . ', '结尾.velmora'],
      ['...', '_.velmora'],
      ['CON', 'CON_.velmora'],
      ['lpt1', 'lpt1_.velmora'],
      ['console', 'console.velmora'],
      ['雪'.repeat(300), '雪'.repeat(120) + '.velmora'],
      ['😀'.repeat(130), '😀'.repeat(120) + '.velmora'],
    ];
    assert.deepEqual(cases.map(([name]) => VelmoraFormat.exportFileName(name)), cases.map((c) => c[1]));
  });

  it('the exporter collects, then serialises', async () => {
    const bytes = await VelmoraExporter.export(async () => meta());
    assert.deepEqual(VelmoraParser.parse(bytes).metadata, meta());
    assert.equal(VelmoraExporter.magic, 'VLM2');
    assert.equal(VelmoraParser.version, 2);
  });
});
