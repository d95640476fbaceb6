'use strict';
const { describe, it, before, after, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { loginStatus } = require('../support/bili-records');
const { openDownloader, view, toast, toastShown, settle } = require('../support/bili-downloader');
const { startCaptchaService, expectedResult } = require('../support/bili-captcha');

let env;
let captcha;
before(async () => {
  [env, captcha] = await Promise.all([startEnv(), startCaptchaService()]);
});
after(async () => {
  await Promise.all([env.close(), captcha.close()]);
});
beforeEach(() => captcha.reset());

const PARAMS = { gt: 'gt-0123456789', challenge: 'ch-42', token: 'tok-7' };
const QR = { url: 'https://passport.example.test/h5-app/passport/login/scan?navhide=1&qrcode_key=k1', key: 'k1' };

function openLogin(options = {}) {
  return openDownloader(env, { ...options, settings: { captcha_static: captcha.base } });
}

const shown = (page, id) => page.evaluate((i) => document.getElementById(i).classList.contains('show'), id);
const button = (page, id) =>
  page.evaluate((i) => {
    const b = document.getElementById(i);
    return { text: b.textContent, disabled: b.disabled };
  }, id);

// The page reloads 1500 ms after a login: a mark set on the window is gone afterwards.
async function reloadsAfterLogin(page) {
  await page.evaluate(() => {
    window.__beforeReload = true;
  });
  await page.clock.runFor(1499);
  assert.equal(await page.evaluate(() => window.__beforeReload), true);
  await page.clock.runFor(1);
  await page.waitForFunction(() => window.__beforeReload === undefined && document.readyState === 'complete');
}

// A drawn code the user can see.
const codeOnScreen = (page) =>
  page.evaluate(() => {
    const box = document.getElementById('qrImage');
    return !box.hidden && box.querySelectorAll('canvas').length === 1 && box.getBoundingClientRect().height > 0;
  });

function captchaFrame(page) {
  return until(() => page.frames().find((f) => f.url().endsWith('/bili-downloader/captcha.html')), 'the captcha frame');
}

describe('login: the header and the chooser', () => {
  it('logged in: the chip and logging out, which may fail', async () => {
    const { page, api, logs, context } = await openLogin({ loggedIn: true, answers: { logout_bili: PageApi.reject('io') } });
    let v = await view(page);
    assert.deepEqual([v.chip, v.loginButton], ['已登录', '退出登录']);
    assert.equal(await page.evaluate(() => document.getElementById('loginChip').classList.contains('logged-in')), true);
    await page.click('#loginBtn');
    await toastShown(page, '退出登录失败', 'error');
    assert.equal((await view(page)).chip, '已登录');
    api.answer('logout_bili', null);
    await page.click('#loginBtn');
    await toastShown(page, '已退出登录', 'success');
    v = await view(page);
    assert.deepEqual([v.chip, v.loginButton], ['未登录', '登录B站']);
    assert.equal(api.commands('logout_bili').length, 2);
    // the login state carries the session cookie: it is never logged or shown
    assert.ok(!logs.some((l) => l.includes('secret-session')));
    assert.ok(!(await page.content()).includes('secret-session'));
    await context.close();
  });

  const methods = [
    ['#pwdMethodBtn', 'pwdDialog'],
    ['#smsMethodBtn', 'smsDialog'],
    ['#qrMethodBtn', 'qrDialog'],
  ];
  it('the chooser opens each method\'s dialog and closes itself', async () => {
    const { page, context } = await openLogin({ answers: { get_qr_code: () => new Promise(() => {}) } });
    for (const [method, dialog] of methods) {
      await page.click('#loginBtn');
      assert.equal(await shown(page, 'loginChooser'), true);
      await page.click(method);
      assert.equal(await shown(page, 'loginChooser'), false);
      assert.equal(await shown(page, dialog), true, dialog);
      await page.click(`#${dialog} .modal-close`);
      assert.equal(await shown(page, dialog), false);
    }
    assert.equal(await page.textContent('#smsTip'), '请输入手机号获取验证码登录');
    await context.close();
  });
});

describe('login: QR code', () => {
  it('draws the code of the address inside the page and follows the checks every 2 s', async () => {
    const answers = [];
    const { page, api, logs, context } = await openLogin({
      answers: {
        get_qr_code: QR,
        check_qr_code_status: (args) => answers.shift() || { status: 'waiting', message: '等待扫码...', login_status: null },
      },
    });
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    await page.click('#loginBtn');
    await page.click('#qrMethodBtn');
    await until(() => api.commands('check_qr_code_status').length === 1, 'the first check at once');
    const drawn = await page.evaluate((text) => {
      const code = qrcode(0, 'M');
      code.addData(text, 'Byte');
      code.make();
      const n = code.getModuleCount();
      const canvas = document.querySelector('#qrImage canvas');
      const ctx = canvas.getContext('2d');
      const cell = 200 / (n + 4);
      let wrong = 0;
      for (let r = 0; r < n; r++) {
        for (let c = 0; c < n; c++) {
          const px = ctx.getImageData(Math.floor((2.5 + c) * cell), Math.floor((2.5 + r) * cell), 1, 1).data[0];
          if (px < 128 !== code.isDark(r, c)) wrong++;
        }
      }
      const corner = ctx.getImageData(1, 1, 1, 1).data[0];
      return { width: canvas.width, height: canvas.height, modules: n, wrong, corner };
    }, QR.url);
    assert.deepEqual({ ...drawn, modules: drawn.modules > 20 }, { width: 200, height: 200, modules: true, wrong: 0, corner: 255 });
    assert.deepEqual(api.commands('check_qr_code_status')[0].args, { key: 'k1' });
    const status = () => page.evaluate(() => [document.getElementById('qrStatus').textContent, getComputedStyle(document.getElementById('qrStatus')).color]);
    assert.deepEqual(await status(), ['请使用哔哩哔哩APP扫码登录', 'rgb(156, 163, 175)']);

    const steps = [
      [{ status: 'scanned', message: '已扫码，请在手机上确认登录' }, ['已扫码，请在手机上确认登录', 'rgb(78, 205, 196)']],
      [{ status: 'error', message: 'API错误: <b>服务繁忙</b>' }, ['API错误: <b>服务繁忙</b>', 'rgb(255, 118, 117)']],
      [PageApi.reject('轮询失败: 连接超时'), ['API错误: <b>服务繁忙</b>', 'rgb(255, 118, 117)']],
      [{ status: 'waiting', message: '等待扫码...' }, ['请使用哔哩哔哩APP扫码登录', 'rgb(156, 163, 175)']],
    ];
    for (const [answer, expected] of steps) {
      answers.push(answer);
      const before = api.commands('check_qr_code_status').length;
      await page.clock.runFor(1999);
      assert.equal(api.commands('check_qr_code_status').length, before);
      await page.clock.runFor(1);
      await until(() => api.commands('check_qr_code_status').length === before + 1);
      await settle(page);
      assert.deepEqual(await status(), expected);
      assert.equal(await page.isVisible('#qrRefreshBtn'), false);
    }
    assert.equal(await page.evaluate(() => document.querySelectorAll('#qrStatus b').length), 0);
    assert.ok(logs.some((l) => l.includes('轮询失败: 连接超时')));
    // the code's text went to no other service
    assert.deepEqual(requests.filter((u) => !u.startsWith(env.origin) && !u.startsWith('data:') && !u.startsWith('blob:')), []);

    await page.click('#qrClose');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#qrImage canvas').length), 0);
    const after = api.commands('check_qr_code_status').length;
    await page.clock.runFor(6000);
    assert.equal(api.commands('check_qr_code_status').length, after, 'closing stops the checks');
    await context.close();
  });

  it('an expired code stops the checks; a new code is polled under its own key', async () => {
    const codes = [QR, { url: 'https://passport.example.test/scan?qrcode_key=k2', key: 'k2' }];
    const { page, api, context } = await openLogin({
      answers: {
        get_qr_code: () => codes.shift(),
        check_qr_code_status: (args) =>
          args.key === 'k1' ? { status: 'expired', message: '二维码已失效，请重新获取' } : { status: 'waiting', message: '等待扫码...' },
      },
    });
    await page.click('#loginBtn');
    await page.click('#qrMethodBtn');
    await page.waitForSelector('#qrRefreshBtn', { state: 'visible' });
    assert.equal(await page.textContent('#qrStatus'), '二维码已失效，请重新获取');
    assert.equal(await codeOnScreen(page), false, 'the dead code is taken away');
    await page.clock.runFor(6000);
    assert.equal(api.commands('check_qr_code_status').length, 1);
    await page.click('#qrRefreshBtn');
    await until(() => api.commands('check_qr_code_status').length === 2);
    await page.clock.runFor(2000);
    await until(() => api.commands('check_qr_code_status').length === 3);
    assert.deepEqual(api.commands('check_qr_code_status').map((c) => c.args.key), ['k1', 'k2', 'k2']);
    assert.equal(api.commands('get_qr_code').length, 2);
    assert.equal(await page.isVisible('#qrRefreshBtn'), false);
    assert.equal(await page.textContent('#qrStatus'), '请使用哔哩哔哩APP扫码登录');
    assert.equal(await codeOnScreen(page), true, 'the new code is shown');
    await context.close();
  });

  it('a success arriving after a slow check is handled once: the dialog closes and the page reloads', async () => {
    let release;
    const held = new Promise((r) => {
      release = r;
    });
    const { page, api, context } = await openLogin({
      answers: {
        get_qr_code: QR,
        check_qr_code_status: () => held.then(() => ({ status: 'success', message: '登录成功', login_status: loginStatus(true) })),
      },
    });
    await page.click('#loginBtn');
    await page.click('#qrMethodBtn');
    await until(() => api.commands('check_qr_code_status').length === 1);
    await page.clock.runFor(8000);
    await settle(page);
    assert.equal(api.commands('check_qr_code_status').length, 1, 'no check while one is unanswered');
    release();
    await toastShown(page, '登录成功！', 'success');
    assert.equal(await shown(page, 'qrDialog'), false);
    assert.equal((await view(page)).chip, '已登录');
    await reloadsAfterLogin(page);
    assert.equal(api.commands('check_qr_code_status').length, 1);
    assert.ok(!(await page.content()).includes('secret-session'));
    await context.close();
  });

  it('a failed fetch closes the dialog; a failed new code leaves it open for another try, without the dead code', async () => {
    const { page, api, context } = await openLogin({ answers: { get_qr_code: PageApi.reject('获取二维码失败: 请求过于频繁') } });
    await page.click('#loginBtn');
    await page.click('#qrMethodBtn');
    // the command's text already names the step: its prefix shows once
    await toastShown(page, '获取二维码失败: 请求过于频繁', 'error');
    assert.equal(await shown(page, 'qrDialog'), false);

    api.answer('get_qr_code', QR);
    api.answer('check_qr_code_status', { status: 'expired', message: '二维码已失效，请重新获取' });
    await page.click('#loginBtn');
    await page.click('#qrMethodBtn');
    await page.waitForSelector('#qrRefreshBtn', { state: 'visible' });
    api.answer('get_qr_code', PageApi.reject('无法获取二维码key'));
    await page.click('#qrRefreshBtn');
    await toastShown(page, '重新获取二维码失败: 无法获取二维码key', 'error');
    assert.equal(await shown(page, 'qrDialog'), true);
    assert.equal(await page.isVisible('#qrLoading'), false);
    assert.equal(await page.isVisible('#qrRefreshBtn'), true);
    assert.equal(await codeOnScreen(page), false, 'no code under the waiting text');
    assert.deepEqual(
      await page.evaluate(() => [document.getElementById('qrStatus').textContent, getComputedStyle(document.getElementById('qrStatus')).color]),
      ['二维码已失效，请重新获取', 'rgb(255, 118, 117)'],
    );
    const checks = api.commands('check_qr_code_status').length;
    await page.clock.runFor(6000);
    assert.equal(api.commands('check_qr_code_status').length, checks, 'nothing polls');

    // another try brings a live code back
    api.answer('get_qr_code', { url: 'https://passport.example.test/scan?qrcode_key=k3', key: 'k3' });
    api.answer('check_qr_code_status', { status: 'waiting', message: '等待扫码...' });
    await page.click('#qrRefreshBtn');
    await until(() => api.commands('check_qr_code_status').some((c) => c.args.key === 'k3'));
    await settle(page);
    assert.equal(await codeOnScreen(page), true);
    assert.equal(await page.textContent('#qrStatus'), '请使用哔哩哔哩APP扫码登录');
    await context.close();
  });
});

// Opens the password dialog and fills it.
async function passwordDialog(page, username = ' 13800138000 ', password = ' p@ss word ') {
  await page.click('#loginBtn');
  await page.click('#pwdMethodBtn');
  await page.fill('#pwdUsername', username);
  await page.fill('#pwdPassword', password);
}

describe('login: password with the captcha', () => {
  it('refuses empty fields before any command', async () => {
    const { page, api, context } = await openLogin();
    await passwordDialog(page, '  ', 'x');
    await page.click('#pwdSubmit');
    assert.deepEqual(await toast(page), { text: '请输入账号和密码', kind: 'warning' });
    assert.equal(api.commands('get_bili_captcha_params').length, 0);
    await context.close();
  });

  it('runs the captcha in a sandboxed frame with the parameters and logs in with its result', async () => {
    const { page, api, context } = await openLogin({
      answers: { get_bili_captcha_params: PARAMS, pwd_login_bili: loginStatus(true) },
    });
    await passwordDialog(page);
    await page.click('#pwdSubmit');
    await toastShown(page, '登录成功！', 'success');
    const frame = await captchaFrame(page);
    const inits = await frame.evaluate(() => window.__captchaInits);
    assert.deepEqual(inits, [
      { gt: PARAMS.gt, challenge: PARAMS.challenge, offline: false, new_captcha: true, product: 'popup', width: '100%', lang: 'zh-cn', https: true },
    ]);
    assert.deepEqual(api.commands('pwd_login_bili').map((c) => c.args), [
      { username: '13800138000', password: 'p@ss word', token: PARAMS.token, challenge: PARAMS.challenge, ...expectedResult(PARAMS.challenge) },
    ]);
    assert.equal(await page.getAttribute('.captcha-frame', 'sandbox'), 'allow-scripts allow-popups');
    assert.equal(await shown(page, 'pwdDialog'), false);
    assert.equal(await shown(page, 'captchaDialog'), false);
    await reloadsAfterLogin(page);
    await context.close();
  });

  const failures = [
    { name: 'the site wants the phone, with a message', error: 'NEED_SMS_VERIFY|请使用绑定的手机号验证|risk', sms: '请使用绑定的手机号验证' },
    { name: 'the site wants the phone, without a message', error: 'NEED_SMS_VERIFY|', sms: '本次登录环境存在风险，需要使用手机号验证' },
    { name: 'a wrong password', error: '账号或密码错误', toast: '登录失败: 账号或密码错误' },
    { name: 'not logged in after all', answer: loginStatus(false), toast: '登录失败' },
  ];
  for (const c of failures) {
    it(`a refused login: ${c.name}`, async () => {
      const { page, context } = await openLogin({
        answers: { get_bili_captcha_params: PARAMS, pwd_login_bili: c.answer || PageApi.reject(c.error) },
      });
      await passwordDialog(page);
      await page.click('#pwdSubmit');
      await page.waitForFunction(() => document.getElementById('pwdSubmit').textContent === '登录');
      assert.deepEqual(await button(page, 'pwdSubmit'), { text: '登录', disabled: false });
      if (c.sms) {
        assert.equal(await shown(page, 'pwdDialog'), false);
        assert.equal(await shown(page, 'smsDialog'), true);
        assert.equal(await page.textContent('#smsTip'), c.sms);
      } else {
        assert.deepEqual(await toast(page), { text: c.toast, kind: 'error' });
        assert.equal(await shown(page, 'pwdDialog'), true);
      }
      await context.close();
    });
  }

  it('failures before the login re-enable the button: parameters, the script, the captcha', async () => {
    const { page, api, context } = await openLogin({
      answers: { get_bili_captcha_params: PageApi.reject('获取验证码参数失败: 服务不可用'), pwd_login_bili: loginStatus(true) },
    });
    await passwordDialog(page);
    await page.click('#pwdSubmit');
    await toastShown(page, '登录失败: 获取验证码参数失败: 服务不可用', 'error');
    assert.deepEqual(await button(page, 'pwdSubmit'), { text: '登录', disabled: false });

    api.answer('get_bili_captcha_params', PARAMS);
    captcha.setDown(true);
    await page.click('#pwdSubmit');
    await toastShown(page, '登录失败: 加载极验SDK失败', 'error');
    assert.deepEqual(await button(page, 'pwdSubmit'), { text: '登录', disabled: false });
    assert.equal(await shown(page, 'captchaDialog'), false);

    captcha.setDown(false);
    captcha.setMode('error');
    await page.click('#pwdSubmit');
    await toastShown(page, '验证失败，请重试', 'error');
    const status = await page.evaluate(() => {
      const el = document.getElementById('captchaStatus');
      return [el.textContent, getComputedStyle(el).color, !el.hidden];
    });
    assert.deepEqual(status, ['验证加载失败，请重试', 'rgb(255, 118, 117)', true]);
    assert.deepEqual(await button(page, 'pwdSubmit'), { text: '登录', disabled: false });
    assert.equal(api.commands('pwd_login_bili').length, 0);
    // the script loads at most once per page life: the failed load is tried again, then kept
    await page.click('#captchaClose');
    await page.click('#pwdSubmit');
    await toastShown(page, '验证失败，请重试', 'error');
    assert.equal(captcha.scriptRequests(), 1);
    await context.close();
  });

  it('closing the captcha unsolved leaves the button usable; forged answers are ignored', async () => {
    captcha.setMode('manual');
    const { page, api, context } = await openLogin({ answers: { get_bili_captcha_params: PARAMS, pwd_login_bili: loginStatus(true) } });
    await passwordDialog(page);
    await page.click('#pwdSubmit');
    const frame = await captchaFrame(page);
    await frame.waitForSelector('#gt-pass');
    assert.deepEqual(await button(page, 'pwdSubmit'), { text: '登录中...', disabled: true });
    assert.deepEqual(await frame.evaluate(() => [window.origin, typeof window.__VELMORA__]), ['null', 'undefined']);
    assert.equal(await frame.evaluate(() => {
      try {
        return typeof window.parent.document;
      } catch {
        return 'refused';
      }
    }), 'refused');
    // a message from anything but the frame, or without two texts, is no result
    await page.evaluate(() => {
      for (let run = 0; run < 5; run++) window.postMessage({ type: 'result', run, validate: 'forged', seccode: 'forged' }, '*');
    });
    await frame.evaluate(() => {
      for (let run = 0; run < 5; run++) window.parent.postMessage({ type: 'result', run, validate: 1, seccode: { a: 1 } }, '*');
    });
    await settle(page);
    assert.equal(api.commands('pwd_login_bili').length, 0);
    assert.equal(await shown(page, 'captchaDialog'), true);

    await page.click('#captchaClose');
    assert.deepEqual(await button(page, 'pwdSubmit'), { text: '登录', disabled: false });
    await page.click('#pwdSubmit');
    await page.waitForFunction(() => document.getElementById('captchaStatus').hidden);
    await frame.click('#gt-pass');
    await until(() => api.commands('pwd_login_bili').length === 1);
    assert.deepEqual(
      [api.commands('pwd_login_bili')[0].args.validate, api.commands('pwd_login_bili')[0].args.seccode],
      Object.values(expectedResult(PARAMS.challenge)),
    );
    assert.equal(captcha.scriptRequests(), 1);
    await context.close();
  });
});

// Opens the SMS dialog from the chooser and puts a phone number in (by script: the field
// itself takes at most 11 characters).
async function smsDialog(page, phone = '13800138000') {
  await page.click('#loginBtn');
  await page.click('#smsMethodBtn');
  await page.evaluate((p) => {
    document.getElementById('smsPhone').value = p;
  }, phone);
}

describe('login: SMS code with the captcha', () => {
  it('checks the phone number and the code before any command', async () => {
    const { page, api, context } = await openLogin();
    for (const phone of ['1380013800', '138001380001', ' ']) {
      await smsDialog(page, phone);
      await page.click('#smsSendBtn');
      assert.deepEqual(await toast(page), { text: '请输入正确的手机号', kind: 'warning' }, phone);
      await page.click('#smsClose');
    }
    await smsDialog(page, '13800138000');
    await page.click('#smsSubmit');
    assert.deepEqual(await toast(page), { text: '请输入手机号和验证码', kind: 'warning' });
    await page.fill('#smsCode', '123456');
    await page.click('#smsSubmit');
    assert.deepEqual(await toast(page), { text: '请先获取验证码', kind: 'warning' });
    assert.deepEqual(api.commands().map((c) => c.name).filter((n) => n.includes('sms') || n.includes('captcha')), []);
    await context.close();
  });

  it('sends the code after the captcha, counts 60 s down, and logs in with the key', async () => {
    const { page, api, context } = await openLogin({
      answers: { get_bili_captcha_params: PARAMS, send_sms_code: 'captcha-key-9', sms_login_bili: PageApi.reject('登录失败: 验证码错误') },
    });
    await smsDialog(page, ' 13800138000 ');
    await page.click('#smsSendBtn');
    await toastShown(page, '验证码已发送', 'success');
    assert.deepEqual(api.commands('send_sms_code').map((c) => c.args), [
      { cid: 86, tel: '13800138000', token: PARAMS.token, challenge: PARAMS.challenge, ...expectedResult(PARAMS.challenge) },
    ]);
    assert.deepEqual(await button(page, 'smsSendBtn'), { text: '60s', disabled: true });
    await page.clock.runFor(1000);
    assert.deepEqual(await button(page, 'smsSendBtn'), { text: '59s', disabled: true });
    await page.clock.runFor(58000);
    assert.deepEqual(await button(page, 'smsSendBtn'), { text: '1s', disabled: true });
    await page.fill('#smsCode', '654321');
    await page.click('#smsSubmit');
    await toastShown(page, '登录失败: 验证码错误', 'error');
    assert.deepEqual(await button(page, 'smsSubmit'), { text: '登录', disabled: false });
    api.answer('sms_login_bili', loginStatus(false));
    await page.click('#smsSubmit');
    await toastShown(page, '登录失败', 'error');
    await page.clock.runFor(1000);
    assert.deepEqual(await button(page, 'smsSendBtn'), { text: '获取验证码', disabled: false });
    api.answer('sms_login_bili', loginStatus(true));
    await page.click('#smsSubmit');
    await toastShown(page, '登录成功！', 'success');
    assert.deepEqual(api.commands('sms_login_bili').map((c) => c.args)[2], { cid: 86, tel: '13800138000', code: '654321', captchaKey: 'captcha-key-9' });
    assert.equal(await shown(page, 'smsDialog'), false);
    await reloadsAfterLogin(page);
    await context.close();
  });

  it('a failed send, a captcha error and an unsolved captcha leave the send button usable', async () => {
    const { page, api, context } = await openLogin({
      answers: { get_bili_captcha_params: PARAMS, send_sms_code: PageApi.reject('发送短信失败: 请求过于频繁') },
    });
    await smsDialog(page);
    await page.click('#smsSendBtn');
    await toastShown(page, '发送短信失败: 请求过于频繁', 'error');
    assert.deepEqual(await button(page, 'smsSendBtn'), { text: '获取验证码', disabled: false });

    const frame = await captchaFrame(page);
    await frame.evaluate(() => {
      window.__captchaMode = 'error';
    });
    await page.click('#smsSendBtn');
    await toastShown(page, '验证失败，请重试', 'error');
    await page.click('#captchaClose');
    assert.deepEqual(await button(page, 'smsSendBtn'), { text: '获取验证码', disabled: false });

    await frame.evaluate(() => {
      window.__captchaMode = 'manual';
    });
    await page.click('#smsSendBtn');
    await frame.waitForSelector('#gt-pass');
    assert.equal((await button(page, 'smsSendBtn')).disabled, true);
    await page.click('#captchaClose');
    assert.deepEqual(await button(page, 'smsSendBtn'), { text: '获取验证码', disabled: false });
    assert.equal(api.commands('send_sms_code').length, 1);
    await context.close();
  });
});
