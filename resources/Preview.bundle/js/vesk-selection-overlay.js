// Draws the selection as our own rectangles, over the page's own selection
// colour (hidden), so it stays visible while the popup is shown.
(function () {
  var style = document.createElement('style');
  style.textContent =
    '::selection { background: transparent !important; color: inherit !important; }' +
    '.vesk-sel-rect { position: fixed; background: rgba(12,106,218,0.25); pointer-events: none;' +
    ' z-index: 2147483647; border-radius: 2px; }' +
    '@media (prefers-color-scheme: dark) { .vesk-sel-rect { background: rgba(29,155,240,0.35); } }';
  (document.head || document.documentElement).appendChild(style);

  var layer = document.createElement('div');
  layer.id = 'vesk-sel-overlay';
  layer.style.cssText = 'position: fixed; top: 0; left: 0; width: 100%; height: 100%;' +
    ' pointer-events: none; z-index: 2147483647;';
  if (document.body) document.body.appendChild(layer);

  function render() {
    frame = null;
    // Pages that rebuild their body drop the layer; the page's own
    // selection colour is hidden, so it must come back.
    if (!layer.isConnected && document.body) document.body.appendChild(layer);
    while (layer.firstChild) layer.removeChild(layer.firstChild);
    var selection = window.getSelection();
    if (!selection || selection.isCollapsed || selection.rangeCount < 1) return;
    var rects = selection.getRangeAt(0).getClientRects();
    for (var i = 0; i < rects.length; i++) {
      var r = rects[i];
      if (r.width === 0 || r.height === 0) continue;
      var el = document.createElement('div');
      el.className = 'vesk-sel-rect';
      el.style.top = r.top + 'px';
      el.style.left = r.left + 'px';
      el.style.width = r.width + 'px';
      el.style.height = r.height + 'px';
      layer.appendChild(el);
    }
  }

  var frame = null;
  function schedule() {
    if (frame !== null) window.cancelAnimationFrame(frame);
    frame = window.requestAnimationFrame(render);
  }

  document.addEventListener('selectionchange', schedule);
  window.addEventListener('scroll', schedule, true);
  window.addEventListener('resize', schedule);
})();
