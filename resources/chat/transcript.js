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
        entry.content = el("div", "answer");
        column.appendChild(entry.content);
        entry.cursor = el("div", "cursor-row");
        entry.cursor.appendChild(el("span", "vk-cursor"));
        column.appendChild(entry.cursor);
      }
      entry.content.hidden = !data.content;
      entry.content.classList.toggle("live", data.live);
      setBlocks(entry, entry.content, data.content ? data.blocks : [], data.live);
      entry.cursor.hidden = !data.cursor;
    }
    let error = column.querySelector(":scope > .error");
    if (data.error) {
      if (!error) {
        error = el("div", "error");
        column.appendChild(error);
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
    const activity = document.getElementById("activity");
    activity.hidden = !state.activity;
    document.getElementById("activity-text").textContent = state.activity || "";
    const i = document.getElementById("activity-icon");
    if (state.activityIcon) {
      i.style.webkitMaskImage = 'url("' + state.activityIcon + '")';
    }
  }

  function setStyle(style) {
    const root = document.documentElement.style;
    for (const [name, value] of Object.entries(style.vars || {})) root.setProperty(name, value);
    document.getElementById("hl-light").disabled = !!style.dark;
    document.getElementById("hl-dark").disabled = !style.dark;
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
    followTimer = setTimeout(() => {
      followTimer = null;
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
      };
    });
  }

  document.addEventListener("DOMContentLoaded", start);
  return { config, timings, state, scroll, isStreaming: () => streaming, scrollBarGeometry, typesetMath, rows: () => order.slice() };
})();
