// Which addresses a page may put into a frame, a navigation or a new window: web pages
// (http, https) and the program's own pages. A javascript: address runs in the frame's
// empty document, which has our origin and so reaches the page API; data:, file:, blob:
// and every other scheme show what no setting meant to show. The address is read as the
// browser reads it (a leading space, upper case, a tab inside the scheme), and what a
// page then loads is the address as read here, so the check and the frame never differ.
//
// An address is read whole, never relative to the page that reads it: text that is no
// address ("%6Aavascript:…", "javascript&colon;…") would otherwise name a path below the
// page's own folder. Our pages name each other by a path from the root ("/custom/…") or
// from the page's folder ("../clock/…"). Where a stored address is shown by itself (the
// wallpaper), one of ours must also name a page file: any other path shows the engine's
// error page.
//
//   PageAddress.check(address, { page }) -> { ok: true, href, own } or { ok: false, scheme, why }
//   PageAddress.refusal(scheme) -> the words of a console line saying why
//   PageAddress.tooLong(address) -> the words saying why an address is too long, or null
const PageAddress = (function () {
  'use strict';
  const WEB = ['http:', 'https:'];
  // Far longer than any address of ours or of a video site; the engine gives up on an
  // address of 2 MiB and shows an empty page.
  const MAX_LENGTH = 8192;
  const PATH_FORM = /^(?:\/(?![/\\])|\.\.?\/)/;
  const PAGE_PATH = /^\/(?:[A-Za-z0-9_-]+\/)*[A-Za-z0-9_.-]+\.html$/;

  function refusal(scheme) {
    const named = scheme ? scheme.slice(0, 40) : '(无法解析)';
    return '地址的协议 ' + named + ' 不是 http(s)，也不是本程序的页面';
  }

  function tooLong(address) {
    const length = String(address).length;
    return length > MAX_LENGTH ? '地址长 ' + length + ' 个字符，超过上限 ' + MAX_LENGTH + ' 个字符' : null;
  }

  function refused(scheme, why) {
    return { ok: false, scheme, why: why || refusal(scheme) };
  }

  function check(address, { page = false } = {}) {
    const long = tooLong(address);
    if (long) return refused('', long);
    // As the URL parser reads it: tabs and line breaks dropped, controls and spaces
    // around it trimmed.
    const text = String(address).replace(/[\t\n\r]/g, '').replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '');
    let url;
    try {
      url = PATH_FORM.test(text) ? new URL(text, location.href) : new URL(text);
    } catch (e) {
      return refused('');
    }
    const own = url.protocol === location.protocol && url.host === location.host;
    if (own) {
      if (page && !PAGE_PATH.test(url.pathname)) return refused(url.protocol, '地址指向本程序，但不是本程序的页面');
      return { ok: true, href: url.href, own };
    }
    if (WEB.includes(url.protocol) && url.host !== '') return { ok: true, href: url.href, own };
    return refused(url.protocol);
  }

  return Object.freeze({ check, refusal, tooLong });
})();
