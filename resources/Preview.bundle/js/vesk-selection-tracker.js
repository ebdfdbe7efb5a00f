// Reports the page's text selection to the application: at every mouse-up,
// and then once per animation frame whenever the selection moves (scroll,
// resize, re-layout, keyboard changes), until the selection is gone.
(function () {
  var frame = null;
  var lastKey = '';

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

  function track() {
    var measurement = measure();
    if (!measurement) {
      frame = null;
      lastKey = '';
      return;
    }
    var key = measurement.x + ',' + measurement.y + ',' + measurement.bottomY;
    if (key !== lastKey) {
      lastKey = key;
      post(measurement);
    }
    frame = window.requestAnimationFrame(track);
  }

  document.addEventListener('mouseup', function () {
    var measurement = measure();
    post(measurement);
    if (measurement && frame === null) frame = window.requestAnimationFrame(track);
  });
})();
