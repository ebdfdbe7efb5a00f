// VeskHighlighter: the page side of stored web highlights, over
// web-highlighter (global Highlighter). The application calls init(),
// restore(id, sources, color, type), remove(id) and
// highlightSelection(color, type); a highlight made from the selection is
// reported as "highlightEvent" {action: "create", id, color, type, text,
// sources}, where sources is a JSON text {startMeta, endMeta, text, id}
// that restore() takes back. A right click on a highlight is reported as
// "highlightContextMenu" {id, x, y, vpWidth, vpHeight}.
(function () {
  if (window.VeskHighlighter) return;
  var highlighter = null;
  var pending = null;

  function post(name, body) {
    try { window.webkit.messageHandlers[name].postMessage(body); } catch (e) { /* no bridge */ }
  }

  function paint(id, color, type) {
    highlighter.getDoms(id).forEach(function (el) {
      if (type === 'underline') {
        el.style.backgroundColor = 'transparent';
        el.style.textDecorationLine = 'underline';
        el.style.textDecorationColor = color;
        el.style.textDecorationThickness = '2px';
      } else {
        el.style.backgroundColor = color;
      }
    });
  }

  function init() {
    if (highlighter || typeof Highlighter !== 'function' || !document.body) return;
    highlighter = new Highlighter({
      $root: document.body,
      exceptSelectors: ['#vesk-sel-overlay'],
      wrapTag: 'span',
      style: { className: 'vesk-hl' }
    });
    highlighter.on(Highlighter.event.CREATE, function (data) {
      if (!pending || data.type !== 'from-input') return;
      var made = pending;
      (data.sources || []).forEach(function (s) {
        paint(s.id, made.color, made.type);
        post('highlightEvent', {
          action: 'create',
          id: s.id,
          color: made.color,
          type: made.type,
          text: s.text,
          sources: JSON.stringify({ startMeta: s.startMeta, endMeta: s.endMeta, text: s.text, id: s.id })
        });
      });
    });
    document.addEventListener('contextmenu', function (e) {
      if (!e.isTrusted) return; // not the user's click
      var id = highlighter.getIdByDom(e.target);
      if (!id) return;
      e.preventDefault();
      e.stopPropagation();
      post('highlightContextMenu', {
        id: id, x: e.clientX, y: e.clientY, vpWidth: window.innerWidth, vpHeight: window.innerHeight
      });
    }, true);
  }

  // The highlighter anchors on text nodes; a selection that starts or ends
  // on an element (a triple click, a whole paragraph) is moved onto the
  // first and last text it covers.
  function textRange(range) {
    if (range.startContainer.nodeType === Node.TEXT_NODE && range.endContainer.nodeType === Node.TEXT_NODE)
      return range;
    var root = range.commonAncestorContainer;
    var walker = document.createTreeWalker(root.nodeType === Node.TEXT_NODE ? root.parentNode : root,
                                           NodeFilter.SHOW_TEXT);
    var first = null, last = null;
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.data.length || !range.intersectsNode(node)) continue;
      if (!first) first = node;
      last = node;
    }
    if (!first) return null;
    var out = document.createRange();
    if (range.startContainer.nodeType === Node.TEXT_NODE) out.setStart(range.startContainer, range.startOffset);
    else out.setStart(first, 0);
    if (range.endContainer.nodeType === Node.TEXT_NODE) out.setEnd(range.endContainer, range.endOffset);
    else out.setEnd(last, last.data.length);
    return out;
  }

  function highlightSelection(color, type) {
    init();
    if (!highlighter) return;
    var selection = window.getSelection();
    if (!selection || selection.isCollapsed || selection.rangeCount < 1) return;
    var range = textRange(selection.getRangeAt(0));
    if (!range) return;
    pending = { color: String(color), type: String(type) };
    try {
      highlighter.fromRange(range);
    } finally {
      pending = null;
    }
    selection.removeAllRanges();
  }

  function restore(id, sources, color, type) {
    init();
    if (!highlighter) return;
    var s;
    try { s = JSON.parse(sources); } catch (e) { return; }
    if (!s || typeof s !== 'object' || !s.startMeta || !s.endMeta) return;
    if (highlighter.getDoms(id).length > 0) return;
    try {
      highlighter.fromStore(s.startMeta, s.endMeta, String(s.text || ''), id);
    } catch (e) {
      return;
    }
    paint(id, color, type);
  }

  function remove(id) {
    if (highlighter) highlighter.remove(id);
  }

  window.VeskHighlighter = { init: init, restore: restore, remove: remove, highlightSelection: highlightSelection };
})();
