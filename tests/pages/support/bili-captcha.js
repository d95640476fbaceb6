'use strict';
// A stand-in for the captcha service's static host on 127.0.0.1. It serves the captcha
// script under its real path; the script offers the initialisation function and a captcha
// object with the calls the login dialogs use. How the captcha answers is the service's
// mode: "pass" (passes as soon as it pops up), "error" (reports an error when it pops up)
// or "manual" (two buttons inside the captcha, #gt-pass and #gt-fail); a test may change it
// inside the frame through window.__captchaMode, as the script loads once. The result carries
// what the script saw of where it runs: its origin and whether the page API reached it.
const http = require('node:http');

const SCRIPT_PATH = '/static/js/gt.0.4.9.js';

function script(mode) {
  return `(function () {
  var MODE = ${JSON.stringify(mode)};
  window.initGeetest = function (config, callback) {
    (window.__captchaInits = window.__captchaInits || []).push(JSON.parse(JSON.stringify(config)));
    var handlers = {};
    var passed = false;
    var fire = function (name, arg) { if (handlers[name]) handlers[name](arg); };
    var pass = function () { passed = true; fire('success'); };
    var fail = function () { fire('error', { msg: 'stand-in failure' }); };
    var where = 'origin=' + window.origin + ';api=' + typeof window.__VELMORA__;
    var captcha = {
      appendTo: function (target) {
        var host = typeof target === 'string' ? document.querySelector(target) : target;
        var ok = document.createElement('button');
        ok.id = 'gt-pass';
        ok.textContent = 'pass';
        ok.onclick = pass;
        var bad = document.createElement('button');
        bad.id = 'gt-fail';
        bad.textContent = 'fail';
        bad.onclick = fail;
        host.appendChild(ok);
        host.appendChild(bad);
        return captcha;
      },
      onReady: function (fn) { handlers.ready = fn; Promise.resolve().then(function () { fire('ready'); }); return captcha; },
      onSuccess: function (fn) { handlers.success = fn; return captcha; },
      onError: function (fn) { handlers.error = fn; return captcha; },
      show: function () {
        window.__captchaShown = (window.__captchaShown || 0) + 1;
        var mode = window.__captchaMode || MODE;
        if (mode === 'pass') Promise.resolve().then(pass);
        if (mode === 'error') Promise.resolve().then(fail);
      },
      getValidate: function () {
        return passed && {
          geetest_challenge: 'not-used-' + config.challenge,
          geetest_validate: 'validate-' + config.challenge,
          geetest_seccode: 'seccode-' + config.challenge + '|' + where,
        };
      }
    };
    callback(captcha);
  };
})();
`;
}

// The two result texts the stand-in gives for a challenge, seen from a frame of `origin`
// without the page API.
function expectedResult(challenge, origin = 'null') {
  return { validate: 'validate-' + challenge, seccode: `seccode-${challenge}|origin=${origin};api=undefined` };
}

function startCaptchaService() {
  const state = { mode: 'pass', down: false, scriptRequests: 0 };
  const server = http.createServer((req, res) => {
    const path = new URL(req.url, 'http://127.0.0.1').pathname;
    if (path !== SCRIPT_PATH || state.down) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    state.scriptRequests += 1;
    res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(script(state.mode));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        base: `http://127.0.0.1:${server.address().port}`,
        setMode: (mode) => { state.mode = mode; },
        setDown: (down) => { state.down = down; },
        scriptRequests: () => state.scriptRequests,
        reset: () => Object.assign(state, { mode: 'pass', down: false, scriptRequests: 0 }),
        close: () => new Promise((r) => {
          server.closeAllConnections();
          server.close(r);
        }),
      });
    });
  });
}

module.exports = { startCaptchaService, expectedResult, captchaScript: script, SCRIPT_PATH };
