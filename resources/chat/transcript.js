// The chat transcript page. Rows arrive from the application as JSON over
// the web channel ("bridge"): the whole list (rowsReset), one changed row
// (rowUpdated), the order of ids (orderChanged), the list's own state
// (listState: cursor, research activity, streaming) and the style
// (styleChanged). Answer HTML comes already sanitised; this page only
// replaces the top-level blocks that changed, typesets math as rows near
// the viewport, highlights code of finished answers, draws the scroll bar
// and keeps the list at its end by the follow rules.
"use strict";

const vk = (() => {
  const config = { followDelayMs: 32, fadeDelayMs: 1200, typesetMarginPx: 800, timing: false };
  // Milliseconds per applied update, laid out, while config.timing is on
  // (benchmarks turn it on).
  const timings = { row: [], reset: [] };
  function timed(list, fn) {
    return (arg) => {
      if (!config.timing) return fn(arg);
      const start = performance.now();
      fn(arg);
      void document.getElementById("rows").offsetHeight;
      list.push(performance.now() - start);
    };
  }
  const rows = new Map(); // id -> { el, column, content, blocks: [], data }
  let bridge = null;
  let order = [];
  let streaming = false;
  const scroll = { offset: 0, contentHeight: 0, viewHeight: 0, nearBottom: true, opacity: 0 };
  let fadeTimer = null;
  let followTimer = null;
  let lastContentHeight = 0;
  const mathCache = new Map();
  let typesetObserver = null;

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function icon(url) {
    const i = el("span", "vk-icon");
    if (url) {
      i.style.webkitMaskImage = 'url("' + url + '")';
      i.style.maskImage = 'url("' + url + '")';
    }
    return i;
  }

  // --- Math --------------------------------------------------------------
  function typesetMath(root) {
    for (const span of root.querySelectorAll("span.vk-math:not([data-done])")) {
      const tex = span.textContent;
      const display = span.classList.contains("vk-display");
      const key = (display ? "D:" : "I:") + tex;
      let html = mathCache.get(key);
      if (html === undefined) {
        try {
          html = katex.renderToString(tex, { displayMode: display, throwOnError: true, trust: false });
        } catch (e) {
          html = null;
        }
        mathCache.set(key, html);
      }
      span.setAttribute("data-done", "1");
      if (html === null) {
        span.classList.add("vk-math-error");
        span.textContent = display ? "$$" + tex + "$$" : "$" + tex + "$";
      } else {
        span.innerHTML = html;
      }
    }
  }
  function highlightCode(root) {
    if (typeof hljs === "undefined") return;
    for (const code of root.querySelectorAll("pre code:not(.hljs)")) {
      try { hljs.highlightBlock(code); } catch (e) { /* leave it plain */ }
    }
  }
  // A block is finished (typeset, highlighted) once it nears the viewport.
  function finishBlock(block, live) {
    block.dataset.live = live ? "1" : "0";
    if (typesetObserver) typesetObserver.observe(block);
    else prepareBlock(block);
  }
  function prepareBlock(block) {
    typesetMath(block);
    if (block.dataset.live !== "1") highlightCode(block);
  }


  // --- Answer activity ---------------------------------------------------
  let style = { cursor: null, icons: {} };

  // The thinking mark: the word written as one stroke, points as fractions
  // of its 36 × 16 box (one move, thirteen cubic and one quadratic segment).
  const SCRIPT_PATH = "M0.03 0.30 C0.06 0.30 0.08 0.70 0.11 0.72 C0.14 0.70 0.17 0.35 0.20 0.30 " +
    "C0.22 0.28 0.24 0.40 0.27 0.45 C0.33 0.50 0.38 0.35 0.34 0.30 C0.30 0.26 0.27 0.60 0.33 0.72 " +
    "C0.38 0.75 0.43 0.60 0.46 0.50 C0.49 0.40 0.52 0.28 0.55 0.32 Q0.50 0.50 0.57 0.62 " +
    "C0.60 0.70 0.54 0.75 0.50 0.70 C0.56 0.72 0.62 0.60 0.66 0.45 C0.69 0.30 0.71 0.08 0.68 0.10 " +
    "C0.65 0.12 0.66 0.50 0.67 0.74 C0.70 0.50 0.80 0.35 0.77 0.48 C0.74 0.58 0.85 0.72 0.97 0.70";
  function scriptMark() {
    const ns = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(ns, "svg");
    svg.setAttribute("class", "script-mark");
    svg.setAttribute("viewBox", "0 0 1 1");
    svg.setAttribute("preserveAspectRatio", "none");
    const path = document.createElementNS(ns, "path");
    path.setAttribute("d", SCRIPT_PATH);
    path.setAttribute("pathLength", "1");
    path.setAttribute("vector-effect", "non-scaling-stroke");
    svg.appendChild(path);
    return svg;
  }

  function renderThinking(entry, data) {
    const slot = entry.slots.thinking;
    const t = data.thinking;
    if (!t) { slot.textContent = ""; slot.hidden = true; return; }
    slot.hidden = false;
    let view = slot.firstChild;
    if (!view) {
      view = el("div", "thinking");
      const button = el("button", "thinking-toggle");
      button.type = "button";
      button.addEventListener("click", () => bridge && bridge.toggleThinking(entry.data.id));
      view.appendChild(button);
      const text = el("div", "thinking-text");
      view.appendChild(text);
      slot.appendChild(view);
    }
    const button = view.firstChild;
    const key = (t.streaming ? "S" : "D") + t.label;
    if (button.dataset.key !== key) {
      button.dataset.key = key;
      button.textContent = "";
      if (t.streaming) {
        const inner = el("span", "thinking-live");
        inner.appendChild(scriptMark());
        inner.appendChild(el("span", "thinking-label", t.label));
        button.appendChild(inner);
      } else {
        const chevron = icon(t.chevron);
        chevron.classList.add("chevron");
        button.appendChild(chevron);
        button.appendChild(el("span", "thinking-label", t.label));
      }
    }
    view.classList.toggle("expanded", !!t.expanded);
    const text = view.lastChild;
    text.hidden = !t.expanded;
    const value = t.expanded ? (t.text || "") : "";
    if (text.textContent !== value) text.textContent = value;
  }

  function shineLabel(tools) {
    const label = el("span", "running");
    const base = el("span", "running-base");
    base.appendChild(icon(tools.gear));
    base.appendChild(el("span", "running-text", tools.phrase));
    const shine = el("span", "running-shine");
    shine.setAttribute("aria-hidden", "true");
    const gear = icon(tools.gear);
    gear.classList.add("shine-piece");
    shine.appendChild(gear);
    shine.appendChild(el("span", "running-text shine-piece", tools.phrase));
    label.appendChild(base);
    label.appendChild(shine);
    // The band's centre and each piece's offset, once laid out.
    requestAnimationFrame(() => {
      label.style.setProperty("--center", label.offsetWidth / 2 + "px");
      for (const piece of shine.children) piece.style.setProperty("--ox", piece.offsetLeft + "px");
    });
    return label;
  }

  function renderTools(entry, data) {
    const slot = entry.slots.tools;
    const tools = data.tools;
    if (!tools) { slot.textContent = ""; slot.hidden = true; return; }
    slot.hidden = false;
    let view = slot.firstChild;
    if (!view) {
      view = el("div", "tools");
      const header = el("button", "tools-header");
      header.type = "button";
      header.addEventListener("click", () => bridge && bridge.toggleTools(entry.data.id));
      view.appendChild(header);
      view.appendChild(el("div", "tools-list"));
      slot.appendChild(view);
    }
    const header = view.firstChild;
    const key = tools.running ? "R" + tools.phrase : "S" + tools.summary;
    if (header.dataset.key !== key) {
      const wasRunning = header.dataset.key && header.dataset.key[0] === "R";
      header.dataset.key = key;
      if (tools.running && wasRunning && header.firstChild) {
        // Still running: keep the band where it is, change the words.
        for (const t of header.querySelectorAll(".running-text")) t.textContent = tools.phrase;
      } else {
        header.textContent = "";
        if (tools.running) {
          header.appendChild(shineLabel(tools));
        } else {
          const chevron = icon(tools.chevron);
          chevron.classList.add("chevron");
          header.appendChild(chevron);
          header.appendChild(el("span", "tools-summary", tools.summary));
        }
      }
    }
    view.classList.toggle("expanded", !!tools.expanded);
    view.classList.toggle("running", !!tools.running);
    const list = view.lastChild;
    list.hidden = !tools.expanded;
    if (!tools.expanded) { list.textContent = ""; return; }
    const existing = new Map();
    for (const row of list.children) existing.set(row.dataset.id, row);
    let previous = null;
    for (const record of tools.records) {
      let row = existing.get(record.id);
      if (!row) {
        row = el("div", "tool-row");
        row.dataset.id = record.id;
        row.appendChild(el("span", "tool-status"));
        row.appendChild(el("span", "tool-text"));
      }
      existing.delete(record.id);
      const statusKey = record.status + record.icon + record.color;
      const status = row.firstChild;
      if (status.dataset.key !== statusKey) {
        status.dataset.key = statusKey;
        status.textContent = "";
        if (record.icon) {
          const i = icon(record.icon);
          i.style.color = record.color;
          if (record.bold) i.classList.add("bold");
          status.appendChild(i);
        } else {
          status.appendChild(el("span", "spinner"));
        }
      }
      status.dataset.status = record.status;
      if (row.lastChild.textContent !== record.text) row.lastChild.textContent = record.text;
      const expected = previous ? previous.nextSibling : list.firstChild;
      if (expected !== row) list.insertBefore(row, expected);
      previous = row;
    }
    for (const row of existing.values()) row.remove();
  }

  // Quiz cards and decks: the views are in quizcards.js.
  let quiz = null;
  function quizCards() {
    if (!quiz) {
      quiz = vkQuiz({
        el, icon,
        symbol: (name) => (style.icons.quiz || {})[name] || "",
        save: (rowId, key, done) => { if (bridge) bridge.saveQuizCard(rowId, key, done); else done(false); },
        answer: (rowId, key, what, plain, done) => { if (bridge) bridge.quizAnswer(rowId, key, what, plain, done); else done(null); },
        typeset: typesetMath,
        sheetShown: (shown) => { if (bridge) bridge.setSheetShown(shown); },
      });
    }
    return quiz;
  }

  // The decks of the row's quiz tool calls, each kept while its call
  // streams: a new card or title redraws the deck, not the card answered.
  function renderDecks(entry, data) {
    const slot = entry.slots.decks;
    const decks = data.decks || [];
    const canSave = !!data.canSave;
    const views = entry.deckViews || (entry.deckViews = new Map());
    const keep = new Set(decks.map((d) => d.key));
    for (const [key, view] of views) if (!keep.has(key)) { view.el.remove(); views.delete(key); }
    let previous = null;
    for (const deck of decks) {
      let view = views.get(deck.key);
      const json = JSON.stringify(deck) + (canSave ? "S" : "");
      if (!view) {
        view = quizCards().deckView(data.id, deck, canSave, false);
        view.json = json;
        views.set(deck.key, view);
      } else if (view.json !== json) {
        view.json = json;
        view.update(deck, canSave);
        view.follow();
        quizCards().deckChanged(data.id, deck, canSave);
      }
      const expected = previous ? previous.nextSibling : slot.firstChild;
      if (expected !== view.el) slot.insertBefore(view.el, expected);
      previous = view.el;
    }
    slot.hidden = decks.length === 0;
  }

  function renderSegments(entry, data, shown) {
    const box = entry.segments;
    const segments = shown ? data.segments : [];
    const json = JSON.stringify(segments) + (data.canSave ? "S" : "");
    box.hidden = !shown;
    // Kept on the entry, not in the page's document: a card's texts are
    // read there by find-in-page and screen readers.
    if (entry.segmentsJson === json) return;
    entry.segmentsJson = json;
    box.textContent = "";
    for (const segment of segments) {
      if (segment.kind === "text") {
        const text = el("div", "segment-text");
        text.innerHTML = segment.blocks.join(""); // the renderer's safe HTML
        box.appendChild(text);
        finishBlock(text, false);
      } else if (segment.kind === "quiz") {
        box.appendChild(quizCards().inlineCard(data.id, segment.card, !!data.canSave));
      } else if (segment.kind === "deck") {
        box.appendChild(quizCards().deckView(data.id, segment, !!data.canSave, false).el);
      }
    }
  }

  function actionButton(cls) {
    const b = el("button", "action " + cls);
    b.type = "button";
    b.appendChild(icon(""));
    return b;
  }
  function setActionLook(button, symbol, color, title) {
    const i = button.firstChild;
    const url = style.icons[symbol] || "";
    i.style.webkitMaskImage = 'url("' + url + '")';
    i.style.color = color;
    button.title = title;
    button.dataset.symbol = symbol;
  }

  function renderActions(entry, data) {
    const row = entry.actions;
    row.hidden = !data.actions;
    if (!data.actions) return;
    if (!row.firstChild) {
      const copy = actionButton("copy");
      copy.addEventListener("click", () => bridge && bridge.copyTurn(entry.data.id));
      row.appendChild(copy);
    }
    const copy = row.firstChild;
    if (data.copied) setActionLook(copy, "copied", "var(--green)", "Copied!");
    else setActionLook(copy, "copy", "var(--secondary)", "Copy");
    let play = row.querySelector(".play");
    if (data.canPlay && !play) {
      play = actionButton("play");
      play.addEventListener("click", () => bridge && bridge.togglePlayback(entry.data.id));
      row.appendChild(play);
    } else if (!data.canPlay && play) {
      play.remove();
      play = null;
    }
    if (play) {
      if (data.playing) setActionLook(play, "stop", "var(--accent)", "Stop");
      else setActionLook(play, "play", "var(--secondary)", "Play Audio");
    }
  }

  // --- Streaming cursor ----------------------------------------------------
  // Every shown cursor steps round its ring on one timer; a cursor that
  // shows again starts with its head at the top left.
  const liveCursors = new Set();
  let cursorTimer = null;
  function makeDots() {
    const grid = el("span", "vk-dots");
    for (let i = 0; i < 9; ++i) grid.appendChild(el("span", i === 4 ? "dot centre" : "dot"));
    grid.dataset.step = "0";
    return grid;
  }
  function applyDots(grid) {
    if (!style.cursor) return;
    const table = style.cursor.table;
    const row = table[Number(grid.dataset.step) % table.length];
    for (let i = 0; i < 9; ++i) {
      if (i === 4) continue;
      const [opacity, scale, glow, radius] = row[i];
      const dot = grid.children[i];
      dot.style.opacity = opacity;
      dot.style.transform = "scale(" + scale + ")";
      dot.style.boxShadow = radius > 0 ? "0 0 " + radius + "px rgba(var(--primary-rgb), " + glow + ")" : "none";
      dot.style.setProperty("--glow", glow);
    }
  }
  function tickCursors() {
    for (const grid of liveCursors) {
      if (!grid.isConnected) { liveCursors.delete(grid); continue; }
      grid.dataset.step = String(Number(grid.dataset.step) + 1);
      applyDots(grid);
    }
    if (liveCursors.size === 0 && cursorTimer) { clearInterval(cursorTimer); cursorTimer = null; }
  }
  function setCursorShown(grid, shown) {
    if (shown && !liveCursors.has(grid)) {
      grid.dataset.step = "0";
      applyDots(grid);
      liveCursors.add(grid);
      if (!cursorTimer && style.cursor) cursorTimer = setInterval(tickCursors, style.cursor.stepMs);
    } else if (!shown) {
      liveCursors.delete(grid);
    }
  }

  // --- Rows --------------------------------------------------------------
  function setBlocks(entry, container, blocks, live) {
    const old = entry.blocks;
    const children = container.children;
    for (let i = 0; i < blocks.length; ++i) {
      if (i < old.length && old[i] === blocks[i] && children[i]) {
        if (!live && children[i].dataset.live === "1") finishBlock(children[i], false);
        continue;
      }
      const wrapper = el("div", "block");
      wrapper.innerHTML = blocks[i];
      if (children[i]) container.replaceChild(wrapper, children[i]);
      else container.appendChild(wrapper);
      finishBlock(wrapper, live);
    }
    while (container.children.length > blocks.length) container.removeChild(container.lastChild);
    entry.blocks = blocks.slice();
  }

  function buildRow(data) {
    const row = el("div", "row " + data.role);
    row.dataset.id = data.id;
    const column = el("div", "column");
    row.appendChild(column);
    return { el: row, column, content: null, blocks: [], data: null };
  }

  // --- Attachment stack of a user row ----------------------------------------
  // Cards come with their fanned placement (rotation, peeks, stacking order,
  // entrance delay) and a small thumbnail made by the application. The
  // stack is kept while its cards stay the same, so it enters only once.
  function attachmentStack(entry, cards) {
    if (!cards || !cards.length) { entry.stack = null; entry.stackKey = null; return null; }
    const key = JSON.stringify(cards);
    if (entry.stack && entry.stackKey === key) return entry.stack;
    const stack = el("div", "vk-stack");
    for (const card of cards) {
      const c = el("div", "vk-card");
      c.dataset.id = card.id;
      c.style.setProperty("--rot", card.rotation + "deg");
      c.style.setProperty("--dx", card.dx + "px");
      c.style.setProperty("--dy", card.dy + "px");
      c.style.setProperty("--delay", card.delay + "s");
      c.style.zIndex = String(card.z);
      const symbol = icon(card.icon);
      symbol.classList.add("vk-card-icon");
      c.appendChild(symbol);
      const lines = el("div", "vk-card-lines");
      lines.appendChild(el("div", "vk-card-label", card.label));
      if (card.thumbnail) {
        const img = el("img", "vk-card-thumb");
        img.alt = "";
        img.src = card.thumbnail;
        lines.appendChild(img);
      } else if (card.text) {
        lines.appendChild(el("div", "vk-card-text", card.text));
      }
      c.appendChild(lines);
      stack.appendChild(c);
    }
    // Two or more cards spread into a column while the pointer is over them.
    stack.addEventListener("mouseenter", () => { if (cards.length > 1) stack.classList.add("spread"); });
    stack.addEventListener("mouseleave", () => stack.classList.remove("spread"));
    requestAnimationFrame(() => requestAnimationFrame(() => stack.classList.add("appeared")));
    entry.stack = stack;
    entry.stackKey = key;
    return stack;
  }

  function renderRow(data) {
    let entry = rows.get(data.id);
    if (!entry) {
      entry = buildRow(data);
      rows.set(data.id, entry);
    }
    const column = entry.column;
    const wasLive = entry.data ? entry.data.live : null;
    entry.data = data; // the parts below read it
    if (data.role === "user") {
      const stack = attachmentStack(entry, data.attachments);
      column.textContent = "";
      entry.blocks = [];
      if (stack) column.appendChild(stack);
      const showBubble = data.content;
      if (showBubble) {
        const bubble = el("div", "bubble");
        for (const skill of data.skills || []) {
          const chip = el("span", "chip skill");
          chip.appendChild(icon(skill.icon));
          chip.appendChild(el("span", "", skill.name));
          bubble.appendChild(chip);
        }
        for (const ref of data.refs || []) {
          const chip = el("span", "chip ref");
          chip.appendChild(icon(ref.icon));
          chip.appendChild(el("span", "", ref.title));
          bubble.appendChild(chip);
        }
        if (data.blocks.length) {
          const text = el("div", "text");
          bubble.appendChild(text);
          setBlocks(entry, text, data.blocks, false);
        }
        column.appendChild(bubble);
      }
    } else {
      if (!entry.content) {
        entry.slots = {
          thinking: el("div", "thinking-slot"),
          tools: el("div", "tools-slot"),
          decks: el("div", "decks-slot"),
        };
        column.appendChild(entry.slots.thinking);
        column.appendChild(entry.slots.tools);
        column.appendChild(entry.slots.decks);
        entry.content = el("div", "answer");
        column.appendChild(entry.content);
        entry.segments = el("div", "segments");
        column.appendChild(entry.segments);
        entry.cursor = el("div", "cursor-row");
        entry.cursor.appendChild(makeDots());
        column.appendChild(entry.cursor);
        entry.errorSlot = el("div", "error-slot");
        column.appendChild(entry.errorSlot);
        entry.actions = el("div", "actions");
        column.appendChild(entry.actions);
      }
      renderThinking(entry, data);
      renderTools(entry, data);
      renderDecks(entry, data);
      const segmented = Array.isArray(data.segments);
      entry.content.hidden = !data.content || segmented;
      entry.content.classList.toggle("live", data.live);
      setBlocks(entry, entry.content, data.content && !segmented ? data.blocks : [], data.live);
      renderSegments(entry, data, segmented && data.content);
      setCursorShown(entry.cursor.firstChild, data.cursor);
      entry.cursor.hidden = !data.cursor;
      renderActions(entry, data);
    }
    const errorHolder = entry.errorSlot || column;
    let error = errorHolder.querySelector(":scope > .error");
    if (data.error) {
      if (!error) {
        error = el("div", "error");
        errorHolder.appendChild(error);
      }
      error.textContent = "";
      error.appendChild(icon(data.errorIcon));
      error.appendChild(el("span", "", data.error));
    } else if (error) {
      error.remove();
    }
    entry.data = data;
    if (wasLive === true && !data.live) entry.el.dataset.finished = "1";
  }

  function applyOrder(ids) {
    const list = document.getElementById("list");
    const countChanged = ids.length !== order.length;
    const keep = new Set(ids);
    for (const [id, entry] of rows) {
      if (!keep.has(id)) {
        entry.el.remove();
        rows.delete(id);
      }
    }
    let previous = null;
    for (const id of ids) {
      const entry = rows.get(id);
      if (!entry) continue;
      const expected = previous ? previous.nextSibling : list.firstChild;
      if (expected !== entry.el) list.insertBefore(entry.el, expected);
      previous = entry.el;
    }
    order = ids.slice();
    if (countChanged) scrollToBottomAfterNewTurn();
  }

  function reset(all) {
    const list = document.getElementById("list");
    list.textContent = "";
    rows.clear();
    order = [];
    for (const data of all) renderRow(data);
    applyOrder(all.map((r) => r.id));
    jumpToBottom();
  }

  function setListState(state) {
    streaming = !!state.streaming;
    document.getElementById("cursor").hidden = !state.cursor;
    setCursorShown(document.getElementById("list-dots"), !!state.cursor);
    const activity = document.getElementById("activity");
    activity.hidden = !state.activity;
    document.getElementById("activity-text").textContent = state.activity || "";
    const i = document.getElementById("activity-icon");
    if (state.activityIcon) {
      i.style.webkitMaskImage = 'url("' + state.activityIcon + '")';
    }
  }

  function setStyle(next) {
    const root = document.documentElement.style;
    for (const [name, value] of Object.entries(next.vars || {})) root.setProperty(name, value);
    const primary = /rgba?\((\d+),\s*(\d+),\s*(\d+)/.exec((next.vars || {})["--primary"] || "");
    if (primary) root.setProperty("--primary-rgb", primary[1] + ", " + primary[2] + ", " + primary[3]);
    style = { cursor: next.cursor || null, icons: next.icons || {} };
    document.getElementById("hl-light").disabled = !!next.dark;
    document.getElementById("hl-dark").disabled = !next.dark;
    for (const grid of document.querySelectorAll(".vk-dots")) applyDots(grid);
    for (const entry of rows.values()) if (entry.data && entry.data.role === "assistant") renderActions(entry, entry.data);
    if (liveCursors.size && !cursorTimer && style.cursor) cursorTimer = setInterval(tickCursors, style.cursor.stepMs);
    updateScrollMetrics();
  }

  // --- Scrolling ---------------------------------------------------------
  // The thumb of a list h high over content C high scrolled by y.
  function scrollBarGeometry(h, C, y) {
    const ratio = h < C ? h / C : 1;
    const thumb = Math.max(h * ratio, 28);
    const travel = Math.max(h - thumb, 0);
    let progress = 0;
    if (C - h > 0) progress = Math.min(Math.max(y / (C - h), 0), 1);
    return { ratio, thumb, travel, progress, top: travel * progress, visible: ratio < 1 };
  }

  function scroller() { return document.getElementById("scroller"); }

  function drawScrollBar() {
    const g = scrollBarGeometry(scroll.viewHeight, scroll.contentHeight, scroll.offset);
    const thumb = document.getElementById("thumb");
    thumb.style.height = g.thumb + "px";
    thumb.style.top = g.top + "px";
    thumb.style.opacity = g.visible ? String(scroll.opacity) : "0";
  }

  function flashScrollBar() {
    const thumb = document.getElementById("thumb");
    thumb.classList.remove("fading");
    scroll.opacity = 1;
    drawScrollBar();
    if (fadeTimer) clearTimeout(fadeTimer);
    fadeTimer = setTimeout(() => {
      fadeTimer = null;
      thumb.classList.add("fading");
      scroll.opacity = 0;
      drawScrollBar();
    }, config.fadeDelayMs);
  }

  function updateScrollMetrics() {
    const s = scroller();
    const offset = s.scrollTop;
    const contentHeight = document.getElementById("rows").offsetHeight;
    const viewHeight = s.clientHeight;
    const moved = offset !== scroll.offset || contentHeight !== scroll.contentHeight || viewHeight !== scroll.viewHeight;
    scroll.offset = offset;
    scroll.contentHeight = contentHeight;
    scroll.viewHeight = viewHeight;
    const distance = contentHeight - viewHeight;
    scroll.nearBottom = distance - offset < 20 || distance <= 0;
    if (moved) flashScrollBar();
  }

  function jumpToBottom() {
    const s = scroller();
    s.scrollTop = s.scrollHeight;
  }

  function scrollToBottomAfterNewTurn() {
    scroller().scrollTo({ top: scroller().scrollHeight, behavior: "smooth" });
    scroll.nearBottom = true;
  }

  function followContentGrowth() {
    const height = document.getElementById("rows").offsetHeight;
    const old = lastContentHeight;
    lastContentHeight = height;
    if (height - old <= 1) return;
    // A reader who scrolled up is left in place once the answer is complete.
    if (!streaming && !scroll.nearBottom) return;
    if (followTimer) clearTimeout(followTimer);
    const from = scroller().scrollTop;
    followTimer = setTimeout(() => {
      followTimer = null;
      // A reader who scrolled up meanwhile stays where they went.
      if (scroller().scrollTop < from - 1) return;
      if (streaming) jumpToBottom();
      else scroller().scrollTo({ top: scroller().scrollHeight, behavior: "smooth" });
    }, config.followDelayMs);
  }

  // --- Links -------------------------------------------------------------
  function onClick(event) {
    const a = event.target.closest("a");
    if (!a) return;
    event.preventDefault();
    const href = a.getAttribute("href");
    if (!href || !bridge) return;
    bridge.openLink(href, !!a.closest(".row.assistant"));
  }

  // --- Start -------------------------------------------------------------
  function start() {
    document.addEventListener("click", onClick, true);
    document.addEventListener("auxclick", (e) => { if (e.target.closest("a")) e.preventDefault(); }, true);
    scroller().addEventListener("scroll", updateScrollMetrics, { passive: true });
    const listDots = makeDots();
    listDots.id = "list-dots";
    document.getElementById("cursor").appendChild(listDots);
    const content = document.getElementById("rows");
    new ResizeObserver(() => {
      updateScrollMetrics();
      followContentGrowth();
    }).observe(content);
    new ResizeObserver(updateScrollMetrics).observe(scroller());
    typesetObserver = new IntersectionObserver((entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        typesetObserver.unobserve(entry.target);
        prepareBlock(entry.target);
      }
    }, { root: scroller(), rootMargin: config.typesetMarginPx + "px 0px" });
    new QWebChannel(qt.webChannelTransport, (channel) => {
      bridge = channel.objects.bridge;
      bridge.rowsReset.connect(timed(timings.reset, reset));
      bridge.rowUpdated.connect(timed(timings.row, renderRow));
      bridge.orderChanged.connect(applyOrder);
      bridge.listStateChanged.connect(setListState);
      bridge.styleChanged.connect(setStyle);
      bridge.pageReady();
    });
  }

  // Read by tests.
  function state() {
    return order.map((id) => {
      const entry = rows.get(id);
      const answer = entry.el.querySelector(".answer, .bubble .text");
      return {
        id,
        role: entry.data.role,
        text: entry.el.innerText,
        live: entry.data.live,
        selectable: answer ? getComputedStyle(answer).userSelect !== "none" : false,
        math: entry.el.querySelectorAll(".katex").length,
        thinking: (() => {
          const t = entry.el.querySelector(".thinking");
          if (!t) return null;
          const text = t.querySelector(".thinking-text");
          return { label: t.querySelector(".thinking-label").textContent, streaming: !!t.querySelector(".script-mark"),
                   expanded: !text.hidden, text: text.textContent };
        })(),
        tools: (() => {
          const t = entry.el.querySelector(".tools");
          if (!t) return null;
          return { header: t.querySelector(".tools-header").innerText.trim(), running: t.classList.contains("running"),
                   chevron: !!t.querySelector(".tools-header .chevron"), expanded: !t.querySelector(".tools-list").hidden,
                   rows: [...t.querySelectorAll(".tool-row")].map((r) => ({ text: r.lastChild.textContent, status: r.firstChild.dataset.status,
                                                                           spinner: !!r.querySelector(".spinner") })) };
        })(),
        decks: [...entry.el.querySelectorAll(".decks-slot .quiz-deck")].map((d) => quizCards().describeDeck(d)),
        segments: [...entry.el.querySelectorAll(".segments > *")].map((s) =>
          s.classList.contains("quiz-deck") ? { kind: "deck", deck: quizCards().describeDeck(s) }
          : s.classList.contains("quiz-card") ? { kind: "quiz", type: s.dataset.type, text: s.querySelector(".qz-body, .qz-card-error").innerText,
                                                  save: (s.querySelector(".qz-save-text") || { textContent: null }).textContent }
          : { kind: "text", text: s.textContent }),
        actions: (() => {
          const a = entry.el.querySelector(".actions");
          if (!a || a.hidden) return null;
          return [...a.children].map((b) => ({ symbol: b.dataset.symbol, title: b.title }));
        })(),
        cursor: !!entry.el.querySelector(".cursor-row:not([hidden])"),
      };
    });
  }

  document.addEventListener("DOMContentLoaded", start);
  return { config, timings, state, scroll, quiz: () => quizCards(), cursorSteps: (grid) => Number(grid.dataset.step), isStreaming: () => streaming, scrollBarGeometry, typesetMath, rows: () => order.slice() };
})();
