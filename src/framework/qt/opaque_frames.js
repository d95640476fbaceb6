// Injected into every document at its creation, before any of its own scripts, and
// called with our origin. Code we did not write runs in frames of an opaque origin below
// our pages: a stored particle wallpaper and every frame or document it makes (its
// nested frames and where it navigates are opaque too), the formation sandbox, the
// captcha. Their content policy stops fetches, sockets, frames and forms, but no policy
// of this engine stops WebRTC, whose STUN and TURN traffic is no request of the page.
// So these documents lose WebRTC here, for good: each name is redefined as undefined,
// neither writable nor configurable, and no other realm they reach still has it.
(function (ours) {
  'use strict';
  if (self.origin !== 'null' || !location.ancestorOrigins) return;
  var owner = '';
  for (var i = 0; i < location.ancestorOrigins.length && !owner; i++) {
    if (location.ancestorOrigins[i] !== 'null') owner = location.ancestorOrigins[i];
  }
  if (owner !== ours) return;

  var gone = function (target, name) {
    try {
      Object.defineProperty(target, name, { value: undefined, writable: false, enumerable: false, configurable: false });
    } catch (e) {
      // a name the engine made unforgeable is none of these
    }
  };
  var names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'RTCIceCandidate',
    'RTCSessionDescription', 'RTCRtpSender', 'RTCRtpReceiver', 'RTCRtpTransceiver'];
  Object.getOwnPropertyNames(window).forEach(function (name) {
    if (/^(webkit)?RTC/.test(name) && names.indexOf(name) < 0) names.push(name);
  });
  names.forEach(function (name) { gone(window, name); });
  // The camera and the microphone, and the old ways to them.
  ['mediaDevices', 'getUserMedia', 'webkitGetUserMedia'].forEach(function (name) {
    gone(Navigator.prototype, name);
    gone(navigator, name);
  });
})
