'use strict';
// The reference runner around citeproc-js, the same text in the
// application's hidden page and in node (the tests and the benchmark):
// one engine per style, built on first use and kept; each run formats a
// list of CSL-JSON items as a reference list, in HTML and in plain text,
// and answers the entries in the order the items were given.
// Expects CSL (citeproc-js's Engine constructor) to be defined.
var VeskCiteproc = (function () {
  var styles = {};
  var locale = null;
  var engines = {};
  var items = {};
  var run = 0;

  var sys = {
    retrieveLocale: function () { return locale; },
    retrieveItem: function (id) { return items[id]; },
  };

  function engineFor(styleId) {
    if (!engines[styleId]) {
      if (!styles[styleId]) throw new Error('unknown style ' + styleId);
      engines[styleId] = new CSL.Engine(sys, styles[styleId], 'en-US', true);
    }
    return engines[styleId];
  }

  function bibliography(engine, ids, format) {
    engine.setOutputFormat(format);
    var result = engine.makeBibliography();
    var byId = {};
    if (result) {
      var meta = result[0];
      var entries = result[1];
      for (var i = 0; i < meta.entry_ids.length; ++i) byId[meta.entry_ids[i][0]] = entries[i];
    }
    return ids.map(function (id) { return Object.prototype.hasOwnProperty.call(byId, id) ? byId[id].trim() : ''; });
  }

  return {
    setLocale: function (json) { locale = json; },
    addStyle: function (id, json) { styles[id] = json; delete engines[id]; },
    // Builds a style's engine now; answers true.
    prepare: function (styleId) { engineFor(styleId); return true; },
    // items: CSL-JSON items without ids. Answers {html: [...], text: [...]}
    // or {error: "..."}; never throws.
    format: function (styleId, list) {
      try {
        var engine = engineFor(styleId);
        run += 1;
        items = {};
        var ids = list.map(function (item, i) {
          var id = 'r' + run + '-' + i;
          var copy = {};
          for (var k in item) if (Object.prototype.hasOwnProperty.call(item, k)) copy[k] = item[k];
          copy.id = id;
          items[id] = copy;
          return id;
        });
        engine.updateItems(ids);
        var html = bibliography(engine, ids, 'html');
        var text = bibliography(engine, ids, 'text');
        items = {};
        return { html: html, text: text };
      } catch (e) {
        delete engines[styleId];
        return { error: String(e && e.message ? e.message : e) };
      }
    },
  };
})();
if (typeof module !== 'undefined') module.exports = VeskCiteproc;
