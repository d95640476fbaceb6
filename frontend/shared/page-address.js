// Which addresses a page may put into a frame, a navigation or a new window: web pages
// (http, https) and the program's own pages. A javascript: address runs in the frame's
// empty document, which has our origin and so reaches the page API; data:, file:, blob:
// and every other scheme show what no setting meant to show. The address is read as the
// browser reads it (a leading space, upper case, a tab inside the scheme), and what a
// page then loads is the address as read here, so the check and the frame never differ.
//
//   PageAddress.check(address) -> { ok: true, href, own } or { ok: false, scheme }
//   PageAddress.refusal(scheme) -> the words of a console line saying why
const PageAddress = (function () {
  'use strict';
  const WEB = ['http:', 'https:'];

  function check(address) {
    let url;
    try {
      url = new URL(String(address), location.href);
    } catch (e) {
      return { ok: false, scheme: '' };
    }
    const own = url.protocol === location.protocol && url.host === location.host;
    if (own || (WEB.includes(url.protocol) && url.host !== '')) return { ok: true, href: url.href, own };
    return { ok: false, scheme: url.protocol };
  }

  function refusal(scheme) {
    const named = scheme ? scheme.slice(0, 40) : '(无法解析)';
    return '地址的协议 ' + named + ' 不是 http(s)，也不是本程序的页面';
  }

  return Object.freeze({ check, refusal });
})();
