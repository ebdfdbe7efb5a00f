// The preview page's start: math through KaTeX's auto-render, code through
// highlight.js. Task-list boxes are display only.
(function () {
  var root = document.querySelector('.heti');
  if (!root) return;
  if (window.renderMathInElement) {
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
