// Reports the page's text selection to the application. The text is taken
// when the user makes the selection (a real mouse-up or key release), and
// then, once per animation frame, the selection's new position is reported
// with that same text (scroll, resize, re-layout) until the selection is
// gone. A selection that changes without the user (a page script moving
// it) ends the report: the popup keeps what the user selected, never what
// the page put in its place. Events a page makes up are not the user's.
(function () {
  var frame = null;
  var lastKey = '';
  var taken = '';

  function measure() {
    var selection = window.getSelection();
    if (!selection) return null;
    var text = selection.toString();
    if (!text || selection.rangeCount < 1) return null;
    var range = selection.getRangeAt(0);
    var bounds = range.getBoundingClientRect();
    var lines = range.getClientRects();
    return {
      text: text,
      x: bounds.x + bounds.width / 2,
      y: lines.length > 0 ? lines[0].y : bounds.y,
      bottomY: bounds.y + bounds.height,
      vpWidth: window.innerWidth,
      vpHeight: window.innerHeight
    };
  }

  function post(measurement) {
    try {
      window.webkit.messageHandlers.textSelected.postMessage(measurement || { text: '' });
    } catch (e) { /* no bridge */ }
  }

  function stop() {
    if (frame !== null) window.cancelAnimationFrame(frame);
    frame = null;
    lastKey = '';
  }

  function track() {
    frame = null;
    var measurement = measure();
    if (!measurement || measurement.text !== taken) {
      // Gone, or changed by something other than the user.
      stop();
      return;
    }
    var key = measurement.x + ',' + measurement.y + ',' + measurement.bottomY;
    if (key !== lastKey) {
      lastKey = key;
      post(measurement);
    }
    frame = window.requestAnimationFrame(track);
  }

  function userSelected(event) {
    if (!event.isTrusted) return;
    stop();
    var measurement = measure();
    taken = measurement ? measurement.text : '';
    post(measurement);
    if (measurement) frame = window.requestAnimationFrame(track);
  }

  // Capturing on the window, so a page cannot stop the event before us.
  window.addEventListener('mouseup', userSelected, true);
  window.addEventListener('keyup', userSelected, true);
})();
