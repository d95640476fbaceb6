'use strict';
// A STUN server on 127.0.0.1 (a UDP socket that keeps what reaches it) and a stored
// particle page that reaches for it over WebRTC every way a page can: directly, after
// trying to undo whatever took WebRTC away, through a fresh frame of its own and a worker,
// from a nested frame, and from a document it navigates itself to. Each document writes
// what it found into its title as JSON.
const dgram = require('node:dgram');

function startStunServer() {
  const socket = dgram.createSocket('udp4');
  const packets = [];
  socket.on('message', (msg, from) => packets.push({ bytes: msg.length, from: from.address }));
  return new Promise((resolve) => {
    socket.bind(0, '127.0.0.1', () => {
      resolve({ port: socket.address().port, packets, close: () => new Promise((r) => socket.close(r)) });
    });
  });
}

// The script of one probing document; `then` runs after its report (script text).
function probeScript(port, then = '') {
  return `
var report = { where: location.protocol, rtc: typeof RTCPeerConnection, webkit: typeof webkitRTCPeerConnection,
  channel: typeof RTCDataChannel, candidate: typeof RTCIceCandidate, media: typeof navigator.mediaDevices };
try { delete window.RTCPeerConnection; } catch (e) {}
try { Object.defineProperty(window, 'RTCPeerConnection', { value: function () {} }); } catch (e) {}
try { window.RTCPeerConnection = function () {}; } catch (e) {}
report.afterUndo = typeof RTCPeerConnection;
function attempt(PC) {
  try {
    var pc = new PC({ iceServers: [{ urls: 'stun:127.0.0.1:${port}' }] });
    pc.createDataChannel('out');
    pc.createOffer().then(function (o) { return pc.setLocalDescription(o); }).catch(function () {});
    return 'sent';
  } catch (e) {
    return 'refused';
  }
}
var fresh = document.createElement('iframe');
document.body.appendChild(fresh);
var freshPC;
try { freshPC = fresh.contentWindow.RTCPeerConnection; report.fresh = typeof freshPC; } catch (e) { report.fresh = 'denied'; }
report.tried = [attempt(window.RTCPeerConnection), attempt(window.webkitRTCPeerConnection), attempt(freshPC)];
var show = function () { document.title = JSON.stringify(report); };
try {
  var worker = new Worker(URL.createObjectURL(new Blob(['postMessage(typeof RTCPeerConnection)'], { type: 'text/javascript' })));
  worker.onmessage = function (e) { report.worker = e.data; show(); ${then} };
} catch (e) {
  report.worker = 'none';
  show();
  ${then}
}
show();`;
}

// A text as a script literal that cannot end the script element it stands in.
const literal = (text) => JSON.stringify(text).replace(/</g, '\\u003c');
const page = (script) => '<!DOCTYPE html><html><head><title>probe</title></head><body><script>' + script + '</' + 'script></body></html>';

// how: "direct", "nested" (a frame of its own runs the probe) or "navigated" (the
// document goes to a data: address that runs it).
function probePage(port, how = 'direct') {
  const inner = page(probeScript(port));
  if (how === 'nested') {
    return page(probeScript(port, `var child = document.createElement('iframe'); child.srcdoc = ${literal(inner)}; document.body.appendChild(child);`));
  }
  if (how === 'navigated') {
    return page(probeScript(port, `setTimeout(function () { location.href = 'data:text/html;charset=utf-8,' + encodeURIComponent(${literal(inner)}); }, 100);`));
  }
  return inner;
}

// Whether the reports (those with their worker's answer in) include the probe's last
// document: the nested frame's besides the stored page's, the navigated-to one.
function complete(how, reports) {
  if (how === 'nested') return reports.filter((r) => r.where === 'about:').length >= 2;
  if (how === 'navigated') return reports.some((r) => r.where === 'data:');
  return reports.some((r) => r.where === 'about:');
}

// A report of a document without WebRTC, apart from its fresh frame and its tries.
const GONE = { rtc: 'undefined', webkit: 'undefined', channel: 'undefined', candidate: 'undefined', media: 'undefined', afterUndo: 'undefined', worker: 'undefined' };

module.exports = { startStunServer, probePage, complete, GONE };
