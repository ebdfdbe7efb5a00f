// The preview page's start: math through KaTeX's auto-render (unless the
// page says data-math="off"), code through highlight.js. Task-list boxes
// are display only. The page loads nothing from the web: an image with a
// web address becomes a note that names it, so the reader knows why.
(function () {
  var root = document.querySelector('.heti');
  if (!root) return;
  root.querySelectorAll('img').forEach(function (img) {
    var src = img.getAttribute('src') || '';
    if (!/^https?:/i.test(src)) return;
    var note = document.createElement('span');
    note.className = 'vesk-remote-image';
    note.title = src;
    note.textContent = 'Remote image not loaded: ' + src;
    img.replaceWith(note);
  });
  if (window.renderMathInElement && root.getAttribute('data-math') !== 'off') {
    renderMathInElement(root, {
      delimiters: [
        { left: '$$', right: '$$', display: true },
        { left: '\\[', right: '\\]', display: true },
        { left: '$', right: '$', display: false },
        { left: '\\(', right: '\\)', display: false }
      ],
      ignoredTags: ['script', 'noscript', 'style', 'textarea', 'pre', 'code'],
      throwOnError: false
    });
  }
  if (window.hljs) {
    root.querySelectorAll('pre code').forEach(function (block) {
      try { (hljs.highlightElement || hljs.highlightBlock).call(hljs, block); } catch (e) { console.log(String(e)); }
    });
  }
  root.querySelectorAll('input[type="checkbox"]').forEach(function (box) {
    box.addEventListener('click', function (event) { event.preventDefault(); });
  });
})();
