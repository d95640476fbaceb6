/*
 * Builds the JavaScript that gives our own pages the frozen __VELMORA__ object and routes its
 * calls to the native side. invoke() turns arguments into JSON and passes them to the top window's
 * bridge, which files the promise under an id, sends the text over the web channel, or queues it
 * until the channel is up, and settles the promise when the answer with that id arrives. Frames of
 * our origin share that one bridge. Events travel the other way: the top page delivers each to its
 * own listeners, then passes it down frame by frame.
 */
#include "framework/qt/page_script.h"

#include <QFile>

#include "platform/json.h"

namespace velmora::fw::qt {
namespace {

// %1 is replaced by qwebchannel.js, %2 by the settings object. Everything runs inside one closure so that
// nothing but the frozen API object and two non-enumerable hooks reach the page.
constexpr const char* kScript = R"JS((function () {
  'use strict';
  var ORIGIN = 'velmora://localhost';
  if (location.origin !== ORIGIN || Object.prototype.hasOwnProperty.call(window, '__VELMORA__')) return;
  var root;
  try {
    root = window.top;
    if (root !== window && root.location.origin !== ORIGIN) return;
  } catch (e) {
    return;
  }

  if (root === window) {
    // Qt's channel client; its declarations stay inside this closure.
    %1
    var pending = new Map();
    var queued = [];
    var nextCall = 1;
    var native = null;
    // The handlers of every page of the window, this one and its frames, take their ids
    // here: one window, one record of who listens on the native side. The ids of each
    // page start at a random base of their own, so that the late word of a page that
    // went can never end a listener of the page that took its place.
    var HANDLER_IDS = 2097152;
    var handlerBase = crypto.getRandomValues(new Uint32Array(1))[0] * HANDLER_IDS;
    var handlerCount = 0;
    // Each listening handler's event and page (its window and document): a page that
    // went (its frame navigated or removed) tells nobody, and its handlers are let go
    // of with the next events that come or the next handler a page takes.
    var heard = new Map();
    var gone = function (h) {
      try {
        return h.window.closed || h.window.document !== h.document;
      } catch (e) {
        return true;  // the frame now shows a page of another origin
      }
    };
    var letGoOfGone = function () {
      heard.forEach(function (h, id) {
        if (!gone(h)) return;
        heard.delete(id);
        invoke('event.unlisten', { event: h.event, handler: id }).then(function () {}, function () {});
      });
    };
    // Arguments longer than this go in parts of this many characters, never
    // splitting a surrogate pair. Each part waits until the one before was taken:
    // the program answers other windows between them.
    var PART = 1 << 18;
    var post = function (id, name, text) {
      var from = function (at) {
        if (text.length - at <= PART) {
          native.call(id, name, at ? text.slice(at) : text);
          return;
        }
        var end = at + PART;
        var last = text.charCodeAt(end - 1);
        if (last >= 0xd800 && last <= 0xdbff) end--;
        native.part(id, text.slice(at, end), function () { from(end); });
      };
      from(0);
    };
    var connect = function (tries) {
      if (typeof qt === 'undefined' || !qt.webChannelTransport) {
        if (tries < 500) setTimeout(function () { connect(tries + 1); }, 10);
        return;
      }
      new QWebChannel(qt.webChannelTransport, function (channel) {
        native = channel.objects.velmora;
        native.opened();
        // Events come several to a message while they keep coming: name, payload, ….
        native.delivered.connect(function (events) {
          letGoOfGone();
          for (var i = 0; i + 1 < events.length; i += 2) {
            try {
              window.__velmora_deliver(events[i], events[i + 1]);
            } catch (e) {
              console.error(e);
            }
          }
        });
        native.settled.connect(function (id, ok, text) {
          var p = pending.get(id);
          if (!p) return;
          pending.delete(id);
          (ok ? p.resolve : p.reject)(text);
        });
        queued.splice(0).forEach(function (m) { post(m[0], m[1], m[2]); });
      });
    };
    connect(0);
    Object.defineProperty(window, '__velmora_bridge', {
      value: Object.freeze({
        send: function (name, argsText, resolve, reject) {
          var id = String(nextCall++);
          pending.set(id, { resolve: resolve, reject: reject });
          if (native) post(id, name, argsText); else queued.push([id, name, argsText]);
        },
        handler: function (event, page, document) {
          letGoOfGone();
          var id = handlerBase + (handlerCount++ % HANDLER_IDS);
          heard.set(id, { event: event, window: page, document: document });
          return id;
        },
        unheard: function (id) { heard.delete(id); }
      })
    });
  }

  // This engine's fetch() refuses custom schemes; requests for our pages and for
  // local files go through XMLHttpRequest, which serves them.
  var nativeFetch = window.fetch;
  window.fetch = function (input, init) {
    var target;
    try {
      target = new URL(typeof input === 'string' || input instanceof URL ? String(input) : input.url, location.href);
    } catch (e) {
      return nativeFetch.apply(this, arguments);
    }
    if (target.protocol !== 'velmora:' && target.protocol !== 'asset:') return nativeFetch.apply(this, arguments);
    init = init || {};
    return new Promise(function (resolve, reject) {
      var xhr = new XMLHttpRequest();
      xhr.open(init.method || (input && input.method) || 'GET', target.href);
      xhr.responseType = 'arraybuffer';
      new Headers(init.headers || (input && input.headers) || {}).forEach(function (v, k) { xhr.setRequestHeader(k, v); });
      xhr.onload = function () {
        var headers = new Headers();
        xhr.getAllResponseHeaders().split(/\r?\n/).forEach(function (line) {
          var colon = line.indexOf(':');
          if (colon > 0) headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
        });
        var status = xhr.status || 200;
        resolve(new Response(status === 204 || status === 304 ? null : xhr.response,
                             { status: status, statusText: xhr.statusText, headers: headers }));
      };
      xhr.onerror = function () { reject(new TypeError('Failed to fetch')); };
      xhr.onabort = function () { reject(new DOMException('The user aborted a request.', 'AbortError')); };
      if (init.signal) {
        if (init.signal.aborted) { xhr.abort(); return; }
        init.signal.addEventListener('abort', function () { xhr.abort(); });
      }
      xhr.send(init.body === undefined ? null : init.body);
    });
  };

  var invoke = function (cmd, args) {
    return new Promise(function (resolve, reject) {
      var text;
      try {
        text = JSON.stringify(args === undefined || args === null ? {} : args);
      } catch (e) {
        reject(String(e));
        return;
      }
      root.__velmora_bridge.send(String(cmd), text, function (result) {
        try { resolve(JSON.parse(result)); } catch (e) { reject('invalid result: ' + e); }
      }, function (error) { reject(String(error)); });
    });
  };

  var listeners = new Map();
  var drop = function (event, id) {
    var map = listeners.get(event);
    if (!map || !map.delete(id)) return Promise.resolve();
    root.__velmora_bridge.unheard(id);
    return invoke('event.unlisten', { event: event, handler: id }).then(function () {}, function () {});
  };
  // The window's pages get an event only while one of them listens for it: the native
  // side hears of each listener before its handler is taken, and of each one that ends.
  var listen = function (event, handler) {
    event = String(event);
    var id = root.__velmora_bridge.handler(event, window, document);
    return invoke('event.listen', { event: event, handler: id }).then(function () {
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, handler);
      return function () { return drop(event, id); };
    }, function (error) {
      root.__velmora_bridge.unheard(id);
      throw error;
    });
  };
  var unlisten = function (event, handler) {
    var map = listeners.get(String(event));
    if (!map) return Promise.resolve();
    var ids = [];
    map.forEach(function (h, id) { if (h === handler || id === handler) ids.push(id); });
    return Promise.all(ids.map(function (id) { return drop(String(event), id); })).then(function () {});
  };
  Object.defineProperty(window, '__velmora_deliver', {
    value: function (event, payloadText) {
      var map = listeners.get(event);
      if (map && map.size) {
        var payload = JSON.parse(payloadText);
        map.forEach(function (handler, id) {
          try { handler({ event: event, id: id, payload: payload }); } catch (e) { console.error(e); }
        });
      }
      for (var i = 0; i < window.frames.length; i++) {
        try {
          var frame = window.frames[i];
          if (frame.location.origin === ORIGIN && frame.__velmora_deliver) frame.__velmora_deliver(event, payloadText);
        } catch (e) {}
      }
    }
  });

  var toBase64 = function (data) {
    var bytes;
    if (typeof data === 'string') bytes = new TextEncoder().encode(data);
    else if (data instanceof ArrayBuffer) bytes = new Uint8Array(data);
    else if (ArrayBuffer.isView(data)) bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    else bytes = Uint8Array.from(data || []);
    var out = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      out += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(out);
  };
  var fromBase64 = function (text) {
    var raw = atob(text);
    var bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  };
  var options = function (o) { return o && typeof o === 'object' ? o : {}; };

  var api = {
    core: {
      invoke: invoke,
      convertFileSrc: function (path) { return 'asset://localhost/' + encodeURIComponent(String(path)); }
    },
    event: {
      listen: listen,
      unlisten: unlisten,
      emit: function (event, payload) {
        return invoke('event.emit', { event: String(event), payload: payload === undefined ? null : payload }).then(function () {});
      }
    },
    settings: %2,
    dialog: {
      open: function (o) {
        o = options(o);
        return invoke('dialog.open', {
          multiple: !!o.multiple, directory: !!o.directory, filters: o.filters || [],
          defaultPath: o.defaultPath || null, title: o.title || null
        });
      },
      save: function (o) {
        o = options(o);
        return invoke('dialog.save', { filters: o.filters || [], defaultPath: o.defaultPath || null, title: o.title || null });
      },
      confirm: function (message, o) {
        o = typeof o === 'string' ? { title: o } : options(o);
        return invoke('dialog.message', { message: String(message), title: o.title || null, kind: o.kind || 'info', confirm: true });
      }
    },
    fs: {
      readFile: function (path) { return invoke('fs.read_file', { path: String(path) }).then(fromBase64); },
      writeFile: function (path, data) {
        return invoke('fs.write_file', { path: String(path), data: toBase64(data) }).then(function () {});
      }
    }
  };
  var freeze = function (o) {
    Object.keys(o).forEach(function (k) { if (o[k] && typeof o[k] === 'object') freeze(o[k]); });
    return Object.freeze(o);
  };
  Object.defineProperty(window, '__VELMORA__', { value: freeze(api), enumerable: true });
})();
)JS";

}  // namespace

// Limits to keep when changing the script: handler ids stay exact in a JavaScript number, as a
// 32-bit random base times 2097152 (2^21) plus a count below 2^21 is at most 2^53 - 1. Arguments
// over 262144 characters are split: 600000 go as two parts of 262144 and a closing call with
// 75712, a part being one shorter where it would cut a surrogate pair. Settings that are not an
// object become {}, so a page can read the member as an object, and invalid UTF-8 in them is
// replaced instead of throwing.
QString page_api_script(const Json& settings) {
  QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QString client;
  if (channel.open(QIODevice::ReadOnly)) client = QString::fromUtf8(channel.readAll());
  // JSON is a script literal once the line separators that JSON allows inside strings
  // are escaped: ASCII-only output escapes them.
  std::string literal = settings.is_object() ? settings.dump(-1, ' ', true, Json::error_handler_t::replace) : "{}";
  // Both texts go in through one arg() call, which fills the markers in a single pass: a "%1" or
  // "%2" inside the channel client or the settings stays as it is, while chained calls would
  // replace it too. The template itself must hold no other percent sign directly before a digit. A
  // remainder written as n %2 would receive the settings text, which is why the one in the script
  // has a space after the sign. The client must come first and the settings second, to match %1
  // and %2.
  return QString::fromUtf8(kScript).arg(client, QString::fromStdString(literal));
}

}  // namespace velmora::fw::qt
