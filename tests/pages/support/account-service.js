'use strict';
// A stand-in for the account service on 127.0.0.1: accounts in memory, the sign-in kept in a
// session cookie, CORS answered for the pages' origin only (with credentials), every request
// recorded. Answers can be replaced per path, and the whole service can be made unreachable.
const http = require('node:http');
const crypto = require('node:crypto');

const COOKIE = 'velmora_session';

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
    let raw = '';
    req.on('data', (c) => (raw += c));
    req.on('end', () => {
      const path = new URL(req.url, 'http://x').pathname;
      let body = null;
      try {
        body = raw ? JSON.parse(raw) : null;
      } catch {
        body = raw;
      }
      const key = `${req.method} ${path}`;
      requests.push({ method: req.method, path, body, contentType: req.headers['content-type'] || null, signedIn: Boolean(sessionUser(req)) });
      const handler = overrides[key] || routes[key];
      let answer = handler ? handler(req, body || {}) : { status: 404, body: { success: false, message: 'not found' } };
      if (answer === 'drop') {
        req.socket.destroy();
        return;
      }
      const text = typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body);
      res.writeHead(answer.status || 200, {
        'Content-Type': typeof answer.body === 'string' ? 'text/html' : 'application/json',
        ...cors,
        ...(answer.headers || {}),
      });
      res.end(text);
    });
  });

  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    users,
    requests,
    overrides,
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
}

module.exports = { startAccountService };
