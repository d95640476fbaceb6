'use strict';
// A stand-in for the account service on 127.0.0.1: accounts and their cloud wallpapers in
// memory, the sign-in kept in a session cookie, CORS answered for the pages' origin only (with
// credentials), every request recorded. Answers can be replaced per path (one cloud
// wallpaper's path as "/api/wallpapers/:id"), and the whole service can be made unreachable.
const http = require('node:http');
const crypto = require('node:crypto');

const COOKIE = 'velmora_session';

// The parts of a multipart/form-data body: [{ name, filename, type, data (Buffer) }].
function multipart(contentType, raw) {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/.exec(contentType || '');
  if (!m) return [];
  const boundary = Buffer.from('--' + (m[1] || m[2]));
  const parts = [];
  let at = raw.indexOf(boundary);
  while (at >= 0) {
    const start = at + boundary.length + 2; // past CRLF
    const next = raw.indexOf(boundary, start);
    if (next < 0) break;
    const part = raw.subarray(start, next - 2); // before CRLF
    const split = part.indexOf('\r\n\r\n');
    if (split >= 0) {
      const head = part.subarray(0, split).toString('utf8');
      const name = /name="([^"]*)"/.exec(head);
      const filename = /filename="([^"]*)"/.exec(head);
      const type = /content-type:\s*([^\r\n]+)/i.exec(head);
      parts.push({ name: name && name[1], filename: filename && filename[1], type: type && type[1], data: part.subarray(split + 4) });
    }
    at = next;
  }
  return parts;
}

function publicUser(u) {
  const rest = { ...u };
  delete rest.password;
  return rest;
}

async function startAccountService({ pageOrigin }) {
  const users = new Map();
  const sessions = new Map();
  const requests = [];
  const overrides = {};
  // Cloud wallpapers by user name: [{ id, name, size, updated_at, data }].
  const wallpapers = new Map();
  let nextWallpaper = 1;
  let down = false;

  const sessionUser = (req) => {
    const m = /(?:^|;\s*)velmora_session=([^;]+)/.exec(req.headers.cookie || '');
    const name = m && sessions.get(m[1]);
    return name ? users.get(name) : null;
  };

  const routes = {
    'GET /api/check-auth': (req) => {
      const u = sessionUser(req);
      return { body: u ? { success: true, isLoggedIn: true, user: publicUser(u) } : { success: true, isLoggedIn: false } };
    },
    'POST /api/login': (req, body) => {
      const u = [...users.values()].find((x) => x.username === body.username || x.email === body.username);
      if (!u || u.password !== body.password) return { status: 401, body: { success: false, message: '用户名或密码错误' } };
      const sid = crypto.randomBytes(16).toString('hex');
      sessions.set(sid, u.username);
      return {
        body: { success: true, user: publicUser(u) },
        headers: { 'Set-Cookie': `${COOKIE}=${sid}; Path=/; HttpOnly; SameSite=Lax` },
      };
    },
    'POST /api/register': (req, body) => {
      if (users.has(body.username)) return { status: 409, body: { success: false, message: '用户名已存在' } };
      users.set(body.username, {
        username: body.username,
        email: body.email,
        password: body.password,
        created_at: new Date().toISOString(),
      });
      return { body: { success: true, message: '注册成功' } };
    },
    'GET /api/me': (req) => {
      const u = sessionUser(req);
      return u ? { body: { success: true, user: publicUser(u) } } : { status: 401, body: { success: false, message: '未登录' } };
    },
    'POST /api/update-profile': (req, body) => {
      const u = sessionUser(req);
      if (!u) return { status: 401, body: { success: false, message: '未登录' } };
      Object.assign(u, body);
      return { body: { success: true, message: '保存成功' } };
    },
    'GET /api/wallpapers': (req) => {
      const u = sessionUser(req);
      if (!u) return { status: 401, body: { success: false, message: '未登录' } };
      const list = (wallpapers.get(u.username) || []).map(({ id, name, size, updated_at }) => ({ id, name, size, updated_at }));
      return { body: { success: true, wallpapers: list } };
    },
    'POST /api/wallpapers': (req, body, raw) => {
      const u = sessionUser(req);
      if (!u) return { status: 401, body: { success: false, message: '未登录' } };
      const parts = multipart(req.headers['content-type'], raw);
      const name = parts.find((p) => p.name === 'name');
      const file = parts.find((p) => p.name === 'file');
      if (!name || !file) return { status: 400, body: { success: false, message: '缺少文件' } };
      service.addWallpaper(u.username, { name: name.data.toString('utf8'), data: file.data, filename: file.filename, type: file.type });
      return { body: { success: true, message: '保存成功' } };
    },
    'GET /api/wallpapers/:id': (req, body, raw, id) => {
      const u = sessionUser(req);
      const w = u && (wallpapers.get(u.username) || []).find((x) => String(x.id) === id);
      return w ? { body: w.data } : { status: 404, body: { success: false, message: '壁纸不存在' } };
    },
    'DELETE /api/wallpapers/:id': (req, body, raw, id) => {
      const u = sessionUser(req);
      const list = (u && wallpapers.get(u.username)) || [];
      const i = list.findIndex((x) => String(x.id) === id);
      if (i < 0) return { status: 404, body: { success: false, message: '壁纸不存在' } };
      list.splice(i, 1);
      return { body: { success: true, message: '已删除' } };
    },
    'POST /api/logout': (req) => {
      const m = /(?:^|;\s*)velmora_session=([^;]+)/.exec(req.headers.cookie || '');
      if (m) sessions.delete(m[1]);
      return { body: { success: true }, headers: { 'Set-Cookie': `${COOKIE}=; Path=/; Max-Age=0; SameSite=Lax` } };
    },
  };

  const server = http.createServer((req, res) => {
    if (down) {
      req.socket.destroy();
      return;
    }
    const cors = {};
    if (req.headers.origin === pageOrigin) {
      cors['Access-Control-Allow-Origin'] = pageOrigin;
      cors['Access-Control-Allow-Credentials'] = 'true';
      cors.Vary = 'Origin';
    }
    if (req.method === 'OPTIONS') {
      res.writeHead(204, {
        ...cors,
        'Access-Control-Allow-Methods': 'GET, POST, DELETE, OPTIONS',
        'Access-Control-Allow-Headers': 'Content-Type',
      });
      res.end();
      return;
    }
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const path = new URL(req.url, 'http://x').pathname;
      const bytes = Buffer.concat(chunks);
      const raw = bytes.toString('utf8');
      let body = null;
      try {
        body = raw ? JSON.parse(raw) : null;
      } catch {
        body = raw;
      }
      // One cloud wallpaper's path answers under its own key, else under "/api/wallpapers/:id".
      const key = `${req.method} ${path}`;
      const one = /^\/api\/wallpapers\/([^/]+)$/.exec(path);
      const id = one ? decodeURIComponent(one[1]) : null;
      const anyOne = `${req.method} /api/wallpapers/:id`;
      requests.push({ method: req.method, path, body, contentType: req.headers['content-type'] || null, signedIn: Boolean(sessionUser(req)), headers: { ...req.headers } });
      const handler = overrides[key] || (one && overrides[anyOne]) || routes[key] || (one && routes[anyOne]);
      let answer = handler ? handler(req, body || {}, bytes, id) : { status: 404, body: { success: false, message: 'not found' } };
      if (answer === 'drop') {
        req.socket.destroy();
        return;
      }
      const binary = Buffer.isBuffer(answer.body);
      const text = binary || typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body);
      res.writeHead(answer.status || 200, {
        'Content-Type': binary ? 'application/octet-stream' : typeof answer.body === 'string' ? 'text/html' : 'application/json',
        ...cors,
        ...(answer.headers || {}),
      });
      res.end(text);
    });
  });

  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const service = {
    base: `http://127.0.0.1:${server.address().port}`,
    users,
    requests,
    overrides,
    wallpapers,
    // A cloud wallpaper of a user; answers its id.
    addWallpaper(username, { name, data, updated_at = '2026-05-01T08:00:00.000Z', filename = null, type = null }) {
      const id = nextWallpaper++;
      if (!wallpapers.has(username)) wallpapers.set(username, []);
      wallpapers.get(username).push({ id, name, size: data.length, updated_at, data: Buffer.from(data), filename, type });
      return id;
    },
    addUser(u) {
      users.set(u.username, { created_at: new Date().toISOString(), ...u });
    },
    // A session cookie for a user, to put into a browser context as if it had signed in.
    signIn(username) {
      const sid = crypto.randomBytes(16).toString('hex');
      sessions.set(sid, username);
      return { name: COOKIE, value: sid, domain: '127.0.0.1', path: '/', httpOnly: true, sameSite: 'Lax' };
    },
    setDown(v) {
      down = v;
    },
    // Back to where a test starts: reachable, no replaced answers, no recorded requests.
    reset() {
      down = false;
      for (const k of Object.keys(overrides)) delete overrides[k];
      requests.length = 0;
    },
    close: () => new Promise((r) => {
      server.closeAllConnections();
      server.close(r);
    }),
  };
  return service;
}

module.exports = { startAccountService };
