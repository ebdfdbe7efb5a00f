// Quiz cards inside answers: the six answering views (choice, cloze,
// matching, flashcard, ordering, occlusion), the single card with its badge
// and Save to Deck, and the deck carousel with its full-screen sheet.
//
// A card's state (what was picked, revealed, matched, turned, ordered,
// saved) lives in one object per card, keyed by row and card key, so the
// inline deck and the sheet show the same answers and the same saved marks,
// and a row redrawn while a deck streams in keeps them. Every view showing
// a card registers a redraw with that object; a change redraws them all.
// Texts come from the application as the Markdown renderer's safe HTML.
// The page holds no answer before it is asked for: a choice's right option
// and explanation, a cloze gap, a flashcard's back, an occlusion label, the
// right order and the right pairs come from the application when the user
// submits, reveals, turns or checks (`answer`), one at a time.
"use strict";

const vkQuiz = (hooks) => {
  const { el, icon, symbol, save, answer, typeset, sheetShown } = hooks;
  const SAVE_FEEDBACK_MS = 1500;
  const SAVE_POP_MS = 250;
  const WRONG_MATCH_MS = 600;
  const MAX_DOTS = 24; // more cards than this page by the buttons and the counter alone

  const cards = new Map(); // row id + "\n" + card key -> card state
  const decks = new Map(); // row id + "\n" + deck key -> deck state

  // The card being built sends plain texts (a call still streaming in).
  let plainTexts = false;
  const MATH = /(\$\$[\s\S]+?\$\$|\$[^$`\n]+\$)/;
  function html(tag, cls, markup) {
    const e = el(tag, cls);
    if (plainTexts) {
      // Text as text; its math marked as the renderer marks it.
      for (const piece of (markup || "").split(MATH)) {
        if (!piece) continue;
        if (MATH.test(piece) && piece.length > 2) {
          const display = piece.startsWith("$$");
          e.appendChild(el("span", display ? "vk-math vk-display" : "vk-math", display ? piece.slice(2, -2) : piece.slice(1, -1)));
        } else {
          e.appendChild(document.createTextNode(piece));
        }
      }
    } else {
      e.innerHTML = markup || ""; // the renderer's safe HTML
    }
    typeset(e);
    return e;
  }
  function button(cls, text) {
    const b = el("button", cls, text);
    b.type = "button";
    return b;
  }
  function sym(name, cls) {
    const i = icon(symbol(name));
    i.classList.add("qz-sym");
    if (cls) i.classList.add(cls);
    i.dataset.symbol = name;
    return i;
  }
  function range(n) { return Array.from({ length: n }, (_, i) => i); }

  // --- Card state ----------------------------------------------------------
  // A card's identity: its place and its content's id (a call's card read
  // again from its start may differ; the same card streamed in plain and
  // then sent rich is the same card).
  function cardState(rowId, card) {
    const k = rowId + "\n" + card.key + "\n" + card.id;
    let st = cards.get(k);
    if (!st) {
      st = { rowId, key: card.key, saved: false, feedback: null, views: new Set() };
      cards.set(k, st);
    }
    return st;
  }
  function changed(st) {
    for (const view of [...st.views]) {
      if (!view.el.isConnected) st.views.delete(view);
      else view.draw();
    }
  }
  // An answer of the card: known, or asked for once (the card redraws when
  // it comes). Undefined while it is on its way; null when there is none.
  function ask(st, card, what, done) {
    const k = what + (card.plain ? "\nplain" : "");
    const answers = st.answers || (st.answers = new Map());
    if (answers.has(k)) { done(answers.get(k)); return; }
    const waiting = st.waiting || (st.waiting = new Map());
    if (waiting.has(k)) { waiting.get(k).push(done); return; }
    waiting.set(k, [done]);
    answer(st.rowId, st.key, what, !!card.plain, (value) => {
      answers.set(k, value === undefined ? null : value);
      const list = waiting.get(k) || [];
      waiting.delete(k);
      for (const fn of list) fn(answers.get(k));
    });
  }
  function need(st, card, what) {
    const k = what + (card.plain ? "\nplain" : "");
    if (st.answers && st.answers.has(k)) return st.answers.get(k);
    ask(st, card, what, () => changed(st));
    return undefined;
  }

  // A view of the card's body that redraws in place whenever its state changes.
  function mounted(cls, st, build) {
    const holder = el("div", cls);
    const view = { el: holder, draw: () => holder.replaceChildren(build()) };
    view.draw();
    st.views.add(view);
    return holder;
  }

  // --- The six answering views ---------------------------------------------
  function choiceView(card, st) {
    const d = card.data;
    const a = st.choice || (st.choice = { selected: null, submitted: false });
    const box = el("div", "qz-choice");
    box.appendChild(html("div", "qz-question", d.question));
    const known = a.submitted ? need(st, card, "choice") : undefined;
    const done = !!known;
    d.choices.forEach((choice, i) => {
      let status = "idle";
      if (done && i === known.correctIndex) status = "right";
      else if (done && i === a.selected) status = "wrong";
      else if (i === a.selected) status = "selected";
      const symbols = { right: "checkmark.circle.fill", wrong: "xmark.circle.fill", selected: "circle.inset.filled", idle: "circle" };
      const row = button("qz-option");
      row.dataset.status = status;
      row.dataset.index = String(i);
      if (i === a.selected) row.classList.add("chosen");
      row.appendChild(sym(symbols[status]));
      row.appendChild(html("div", "qz-option-text", choice));
      row.addEventListener("click", (e) => {
        if (e.target.closest("a") || a.submitted) return;
        a.selected = i;
        changed(st);
      });
      box.appendChild(row);
    });
    if (!a.submitted && a.selected !== null) {
      const submit = button("qz-button qz-submit", "Submit");
      submit.addEventListener("click", () => { a.submitted = true; changed(st); });
      box.appendChild(submit);
    }
    if (done && known.explanation !== null && known.explanation !== undefined)
      box.appendChild(html("div", "qz-explanation", known.explanation));
    return box;
  }

  function clozeView(card, st) {
    const d = card.data;
    const a = st.cloze || (st.cloze = { revealed: new Set() });
    const box = el("div", "qz-cloze");
    const flow = el("div", "qz-flow");
    d.parts.forEach((part, index) => {
      const answers = part.gap !== undefined && a.revealed.has(part.gap) ? need(st, card, "gap:" + part.gap) : undefined;
      if (part.gap === undefined) {
        flow.appendChild(html("span", "qz-cloze-text", part.text));
      } else if (answers) {
        const shown = html("span", "qz-gap-answer", answers[String(index)] || "");
        shown.dataset.gap = part.gap;
        flow.appendChild(shown);
      } else {
        const gap = button("qz-gap", "\uFF1F\uFF1F\uFF1F");
        gap.dataset.gap = part.gap;
        gap.title = "Show the answer";
        gap.addEventListener("click", () => { a.revealed.add(part.gap); changed(st); });
        flow.appendChild(gap);
      }
    });
    box.appendChild(flow);
    if (d.hint && a.revealed.size < d.openings) {
      const hint = el("div", "qz-hint");
      hint.appendChild(sym("lightbulb"));
      hint.appendChild(html("span", "qz-hint-text", d.hint));
      box.appendChild(hint);
    }
    return box;
  }

  function matchingView(card, st) {
    const d = card.data;
    const n = d.left.length;
    // The right column comes in its shown order; whether two entries
    // match, the application says.
    const a = st.matching || (st.matching = { order: range(d.right.length), selL: null, selR: null,
                                               matched: new Set(), usedRight: new Set(), wrong: null });
    const check = () => {
      if (a.selL === null || a.selR === null) return;
      const l = a.selL, r = a.selR;
      ask(st, card, "match:" + l + ":" + a.order[r], (right) => {
        if (a.selL !== l || a.selR !== r) return;
        if (right) {
          a.matched.add(l);
          a.usedRight.add(r);
          a.selL = a.selR = null;
          a.wrong = null;
        } else {
          a.wrong = { l, r };
          // Each wrong attempt clears whatever is selected when its time is up.
          setTimeout(() => { a.wrong = null; a.selL = a.selR = null; changed(st); }, WRONG_MATCH_MS);
        }
        changed(st);
      });
    };
    const box = el("div", "qz-matching");
    box.appendChild(el("div", "qz-caption", "Tap to match:"));
    const columns = el("div", "qz-columns");
    const item = (side, index, markup, matched, selected, wrong) => {
      const b = html("button", "qz-match-item", markup);
      b.type = "button";
      b.dataset.side = side;
      b.dataset.index = String(index);
      b.classList.toggle("matched", matched);
      b.classList.toggle("selected", selected);
      b.classList.toggle("wrong", wrong);
      b.addEventListener("click", (e) => {
        if (e.target.closest("a") || matched) return;
        if (side === "left") a.selL = index; else a.selR = index;
        check();
        changed(st);
      });
      return b;
    };
    const left = el("div", "qz-column");
    for (let i = 0; i < n; ++i)
      left.appendChild(item("left", i, d.left[i], a.matched.has(i), a.selL === i, !!a.wrong && a.wrong.l === i));
    const right = el("div", "qz-column");
    a.order.forEach((pair, j) =>
      right.appendChild(item("right", j, d.right[pair], a.usedRight.has(j), a.selR === j, !!a.wrong && a.wrong.r === j)));
    columns.appendChild(left);
    columns.appendChild(right);
    box.appendChild(columns);
    if (n > 0 && a.matched.size === n) box.appendChild(el("div", "qz-complete", "All matched!"));
    return box;
  }

  function flashcardView(card, st) {
    const d = card.data;
    const a = st.flashcard || (st.flashcard = { flipped: false, turns: 0 });
    const box = el("div", "qz-flashcard");
    box.classList.toggle("flipped", a.flipped);
    const faces = el("div", "qz-faces");
    const face = (cls, label, markup, shown) => {
      const f = el("div", "qz-face " + cls);
      f.appendChild(el("div", "qz-face-label", label));
      // The hidden face keeps its place, so the card does not change height
      // when it turns, but holds no text a reader could select or find.
      f.appendChild(html("div", "qz-face-text", shown ? markup : ""));
      f.classList.toggle("shown", shown);
      if (!shown) f.setAttribute("aria-hidden", "true");
      return f;
    };
    faces.appendChild(face("qz-front", "QUESTION", d.front, !a.flipped));
    faces.appendChild(face("qz-back", "ANSWER", a.flipped ? need(st, card, "back") || "" : "", a.flipped));
    if (a.turns > 0) faces.classList.add(a.turns % 2 ? "turn-a" : "turn-b");
    box.appendChild(faces);
    const hint = el("div", "qz-tap-hint");
    hint.appendChild(sym("hand.tap"));
    hint.appendChild(el("span", "", a.flipped ? "Tap to see question" : "Tap to reveal answer"));
    box.appendChild(hint);
    box.addEventListener("click", (e) => {
      if (e.target.closest("a")) return;
      a.flipped = !a.flipped;
      a.turns += 1;
      changed(st);
    });
    return box;
  }

  function orderingView(card, st) {
    const d = card.data;
    // The items come in their shown order; the right one, the application
    // gives when the order is checked.
    const a = st.ordering || (st.ordering = { order: range(d.items.length), submitted: false });
    const right = a.submitted ? need(st, card, "order") : undefined;
    const done = Array.isArray(right) && right.length === a.order.length;
    const rightText = (i) => d.items[right[i]];
    const correct = done && a.order.every((itemIndex, i) => d.items[itemIndex] === rightText(i));
    const box = el("div", "qz-ordering");
    box.appendChild(html("div", "qz-question", d.prompt));
    const count = a.order.length;
    a.order.forEach((itemIndex, i) => {
      const row = el("div", "qz-order-row");
      row.appendChild(el("span", "qz-order-number", (i + 1) + "."));
      const text = html("div", "qz-order-text", d.items[itemIndex]);
      if (done) text.dataset.result = d.items[itemIndex] === rightText(i) ? "right" : "wrong";
      row.appendChild(text);
      if (!a.submitted) {
        const moves = el("div", "qz-moves");
        const move = (name, delta) => {
          const b = button("qz-move " + (delta < 0 ? "up" : "down"));
          b.appendChild(sym(name));
          b.disabled = i + delta < 0 || i + delta >= count;
          b.addEventListener("click", () => {
            const j = i + delta;
            if (j < 0 || j >= count) return;
            [a.order[i], a.order[j]] = [a.order[j], a.order[i]];
            changed(st);
          });
          return b;
        };
        moves.appendChild(move("chevron.up", -1));
        moves.appendChild(move("chevron.down", 1));
        row.appendChild(moves);
      }
      box.appendChild(row);
    });
    if (!a.submitted) {
      const check = button("qz-button qz-check", "Check Order");
      check.addEventListener("click", () => { a.submitted = true; changed(st); });
      box.appendChild(check);
    } else if (done) {
      const result = el("div", "qz-result " + (correct ? "right" : "wrong"));
      result.appendChild(sym(correct ? "checkmark.circle.fill" : "xmark.circle.fill"));
      result.appendChild(el("span", "", correct ? "Correct!" : "Not quite. The correct order is shown above."));
      if (!correct) {
        const list = el("div", "qz-correct-order");
        list.appendChild(el("div", "qz-caption", "Correct order:"));
        right.forEach((shownIndex, i) => {
          const line = el("div", "qz-correct-line");
          line.appendChild(el("span", "", (i + 1) + ". "));
          line.appendChild(html("span", "", d.items[shownIndex]));
          list.appendChild(line);
        });
        box.appendChild(list);
      }
      box.appendChild(result);
    }
    return box;
  }

  function occlusionView(card, st) {
    const d = card.data;
    const a = st.occlusion || (st.occlusion = { revealed: new Set() });
    const box = el("div", "qz-occlusion");
    if (!d.image) {
      box.appendChild(el("div", "qz-image-missing", d.imageError || "Image not found"));
    } else {
      const area = el("div", "qz-image");
      const ratio = d.width > 0 && d.height > 0 ? d.width / d.height : 1;
      area.style.aspectRatio = String(ratio);
      area.style.width = "min(100%, " + (300 * ratio).toFixed(2) + "px)";
      const img = el("img", "qz-image-picture");
      img.alt = "";
      img.src = d.image;
      img.draggable = false;
      area.appendChild(img);
      d.masks.forEach((m, i) => {
        const mask = button("qz-mask");
        mask.dataset.index = String(i);
        mask.style.left = m.x * 100 + "%";
        mask.style.top = m.y * 100 + "%";
        mask.style.width = m.w * 100 + "%";
        mask.style.height = m.h * 100 + "%";
        const open = a.revealed.has(i);
        mask.classList.toggle("revealed", open);
        // A covered mask shows its number: its label is the answer.
        mask.textContent = open ? "" : String(i + 1);
        mask.addEventListener("click", () => { if (!open) { a.revealed.add(i); changed(st); } });
        area.appendChild(mask);
      });
      box.appendChild(area);
      if (d.outside > 0)
        box.appendChild(el("div", "qz-note", d.outside === 1 ? "One mask lies outside the image."
                                                               : d.outside + " masks lie outside the image."));
    }
    const labelled = d.labelled || [];
    const shown = [...a.revealed].filter((i) => i < labelled.length && labelled[i]).sort((x, y) => x - y);
    const labels = shown.map((i) => need(st, card, "label:" + i));
    if (shown.length) {
      const legend = el("div", "qz-legend");
      shown.forEach((i, n) => {
        if (!labels[n]) return;
        const row = el("div", "qz-legend-row");
        row.appendChild(el("span", "qz-legend-number", String(i + 1)));
        row.appendChild(html("span", "qz-legend-text", labels[n]));
        legend.appendChild(row);
      });
      box.appendChild(legend);
    }
    return box;
  }

  const views = { choice: choiceView, cloze: clozeView, matching: matchingView, flashcard: flashcardView,
                  ordering: orderingView, occlusion: occlusionView };

  // The card's own view alone, or what is wrong with it.
  function cardBody(rowId, card) {
    const st = cardState(rowId, card);
    if (card.error || !views[card.type]) {
      const box = el("div", "qz-card-error");
      box.appendChild(sym("exclamationmark.triangle"));
      box.appendChild(el("span", "", card.error || "This card cannot be shown."));
      return box;
    }
    const body = mounted("qz-body", st, () => {
      const was = plainTexts;
      plainTexts = !!card.plain;
      try { return views[card.type](card, st); } finally { plainTexts = was; }
    });
    body.dataset.type = card.type;
    return body;
  }

  function accentOf(card) { return card ? card.accent : "94, 112, 237"; }

  function badge(card) {
    const b = el("span", "qz-badge");
    b.style.setProperty("--qz-accent", card.accent);
    b.appendChild(sym(card.symbol));
    b.appendChild(el("span", "qz-badge-label", card.label));
    b.dataset.type = card.type;
    return b;
  }

  // --- The single card of an answer ------------------------------------------
  function inlineCard(rowId, card, canSave) {
    const st = cardState(rowId, card);
    const view = el("div", "quiz-card");
    view.dataset.key = card.key;
    view.dataset.type = card.type;
    view.style.setProperty("--qz-accent", card.accent);
    view.appendChild(badge(card));
    view.appendChild(cardBody(rowId, card));
    if (canSave) {
      view.appendChild(el("div", "qz-divider"));
      const footer = mounted("qz-footer", st, () => {
        const b = button("quiz-save qz-save-inline");
        let look = ["square.and.arrow.down", "Save to Deck", "idle"];
        if (st.feedback === "saved") look = ["checkmark", "Saved to Deck", "saved"];
        else if (st.feedback === "failed") look = ["exclamationmark.triangle", "Save Failed", "failed"];
        else if (st.saved) look = ["checkmark", "Saved", "kept"];
        b.dataset.state = look[2];
        b.appendChild(sym(look[0]));
        b.appendChild(el("span", "qz-save-text", look[1]));
        // A card already in the deck is not stored twice.
        b.disabled = st.saved;
        b.addEventListener("click", () => saveCard(st, () => {}));
        return b;
      });
      view.appendChild(footer);
    }
    return view;
  }

  // Stores one card through the application; done(ok) afterwards.
  function saveCard(st, done) {
    if (st.saved || st.saving) { done(st.saved); return; }
    st.saving = true;
    save(st.rowId, st.key, (ok) => {
      st.saving = false;
      ok = !!ok;
      if (ok) st.saved = true;
      st.feedback = ok ? "saved" : "failed";
      const stamp = (st.feedbackStamp || 0) + 1;
      st.feedbackStamp = stamp;
      setTimeout(() => { if (st.feedbackStamp === stamp) { st.feedback = null; changed(st); } }, SAVE_FEEDBACK_MS);
      changed(st);
      done(ok);
    });
  }

  // --- Decks -----------------------------------------------------------------
  function deckState(rowId, key) {
    const k = rowId + "\n" + key;
    let ds = decks.get(k);
    if (!ds) { ds = { index: 0, direction: 1, saveAllFailed: false, pop: false }; decks.set(k, ds); }
    return ds;
  }

  // A deck carousel. `sheet` is the copy inside the full-screen sheet; its
  // position is its own, its cards' states are shared.
  function deckView(rowId, deck, canSave, sheet) {
    const shared = deckState(rowId, deck.key);
    const ds = sheet ? { index: shared.index, direction: 1, saveAllFailed: false, pop: false } : shared;
    const view = { deck, canSave, el: el("div", "quiz-deck"), shownCard: null, cardJson: null };
    view.el.dataset.key = deck.key;
    if (sheet) view.el.classList.add("in-sheet");
    const header = el("div", "deck-header");
    const area = el("div", "deck-area");
    const nav = el("div", "deck-nav");
    view.el.appendChild(header);
    view.el.appendChild(area);
    view.el.appendChild(nav);

    const count = () => view.deck.cards.length;
    const shownIndex = () => (count() === 0 ? 0 : Math.min(ds.index, count() - 1));
    const current = () => (count() ? view.deck.cards[shownIndex()] : null);
    const cardSt = (i) => cardState(rowId, view.deck.cards[i]);
    const goTo = (target) => {
      if (!count()) return;
      target = Math.max(0, Math.min(target, count() - 1));
      if (target === shownIndex()) return;
      ds.direction = target > shownIndex() ? 1 : -1;
      ds.index = target;
      view.draw();
    };
    const later = (fn, ms) => setTimeout(() => { fn(); if (view.el.isConnected) view.draw(); }, ms);

    function drawHeader() {
      header.textContent = "";
      const card = current();
      if (card) header.appendChild(badge(card));
      if (view.deck.title) header.appendChild(el("span", "deck-title", view.deck.title));
      header.appendChild(el("span", "deck-space"));
      if (count() >= 2 && count() <= MAX_DOTS) {
        const dots = el("div", "deck-dots");
        for (let i = 0; i < count(); ++i) {
          const dot = button("deck-dot");
          dot.dataset.index = String(i);
          if (i === shownIndex()) dot.classList.add("current");
          else if (cardSt(i).saved) dot.classList.add("saved");
          dot.addEventListener("click", () => goTo(i));
          dots.appendChild(dot);
        }
        header.appendChild(dots);
      }
      if (!sheet) {
        const expand = button("deck-expand");
        expand.title = "Expand";
        expand.appendChild(sym("arrow.up.left.and.arrow.down.right"));
        expand.addEventListener("click", () => openSheet(rowId, view.deck, view.canSave, view));
        header.appendChild(expand);
      }
    }

    function drawArea() {
      const card = current();
      const json = card ? JSON.stringify(card) : "";
      const placeholders = count() >= 2 ? [1, 2].map((d) => shownIndex() + d < count()) : [];
      const placeKey = placeholders.join(",");
      // The card is rebuilt only when another card is shown or it changed.
      if (view.cardJson === json && view.placeKey === placeKey && area.firstChild) return;
      const moved = view.shownCard !== null && view.shownCard !== shownIndex();
      view.cardJson = json;
      view.placeKey = placeKey;
      view.shownCard = card ? shownIndex() : null;
      area.textContent = "";
      placeholders.forEach((visible, i) => {
        const p = el("div", "deck-placeholder depth-" + (i + 1));
        if (!visible) p.classList.add("gone");
        area.appendChild(p);
      });
      if (card) {
        const face = el("div", "deck-card");
        face.dataset.type = card.type;
        if (moved) face.classList.add(ds.direction >= 0 ? "from-trailing" : "from-leading");
        face.appendChild(cardBody(rowId, card));
        area.appendChild(face);
      }
    }

    function drawNav() {
      nav.textContent = "";
      const many = count() >= 2;
      nav.hidden = !many && !view.canSave;
      if (many) {
        const step = (delta, name, cls) => {
          const b = button("deck-step " + cls);
          b.appendChild(sym(name));
          b.disabled = shownIndex() + delta < 0 || shownIndex() + delta >= count();
          b.addEventListener("click", () => goTo(shownIndex() + delta));
          return b;
        };
        nav.appendChild(step(-1, "chevron.left", "previous"));
        nav.appendChild(el("span", "deck-count", (shownIndex() + 1) + " / " + count()));
        nav.appendChild(step(1, "chevron.right", "next"));
      }
      nav.appendChild(el("span", "deck-space"));
      if (view.canSave && current() && !current().error) {
        const st = cardSt(shownIndex());
        const b = button("quiz-save deck-save");
        b.title = "Save this card to your review deck";
        b.disabled = st.saved;
        const mark = sym(st.saved ? "bookmark.fill" : "bookmark");
        if (ds.pop) mark.classList.add("pop");
        b.appendChild(mark);
        b.appendChild(el("span", "qz-save-text", st.saved ? "Saved" : "Save"));
        b.classList.toggle("saved", st.saved);
        b.addEventListener("click", () => {
          if (st.saved) return;
          saveCard(st, (ok) => {
            if (!ok) return;
            ds.pop = true;
            view.draw();
            later(() => { ds.pop = false; }, SAVE_POP_MS);
          });
        });
        nav.appendChild(b);
      }
      if (view.canSave && many) {
        const all = button("deck-save-all", ds.saveAllFailed ? "Save Failed" : "Save all");
        all.classList.toggle("failed", ds.saveAllFailed);
        all.addEventListener("click", () => saveAll());
        nav.appendChild(all);
      }
    }

    function saveAll() {
      const list = view.deck.cards.slice();
      let failed = false;
      const next = (i) => {
        if (i >= list.length) {
          if (failed) {
            ds.saveAllFailed = true;
            view.draw();
            later(() => { ds.saveAllFailed = false; }, SAVE_FEEDBACK_MS);
          }
          return;
        }
        const st = cardState(rowId, list[i]);
        // A card that could not be read has nothing to store.
        if (st.saved || list[i].error) { next(i + 1); return; }
        saveCard(st, (ok) => { if (!ok) failed = true; next(i + 1); });
      };
      next(0);
    }

    // Paging by a drag of more than 40 px across the card.
    let drag = null;
    area.addEventListener("pointerdown", (e) => { drag = { x: e.clientX, y: e.clientY, moved: false }; });
    area.addEventListener("pointermove", (e) => {
      if (drag && Math.hypot(e.clientX - drag.x, e.clientY - drag.y) >= 24) drag.moved = true;
    });
    area.addEventListener("pointerup", (e) => {
      if (!drag) return;
      const dx = e.clientX - drag.x;
      const moved = drag.moved;
      drag = null;
      if (!moved) return;
      if (dx < -40) goTo(shownIndex() + 1);
      else if (dx > 40) goTo(shownIndex() - 1);
    });
    area.addEventListener("pointercancel", () => { drag = null; });

    view.draw = () => {
      view.el.style.setProperty("--qz-accent", accentOf(current()));
      drawHeader();
      drawArea();
      drawNav();
    };
    view.update = (nextDeck, nextCanSave) => { view.deck = nextDeck; view.canSave = nextCanSave; view.draw(); };
    // Saved marks drawn by the deck follow the cards' states.
    const follower = { el: view.el, draw: () => { drawHeader(); drawNav(); } };
    view.follow = () => { for (const c of view.deck.cards) cardState(rowId, c).views.add(follower); };
    view.draw();
    view.follow();
    return view;
  }

  // --- The full-screen sheet ---------------------------------------------------
  let sheetView = null;
  function openSheet(rowId, deck, canSave, inline) {
    closeSheet();
    const sheet = el("div", "deck-sheet");
    sheet.tabIndex = -1;
    const panel = el("div", "deck-sheet-panel");
    const header = el("div", "deck-sheet-header");
    header.appendChild(sym("rectangle.stack.fill", "sheet-icon"));
    header.appendChild(el("span", "deck-sheet-title", deck.title || "Flashcards"));
    header.appendChild(el("span", "deck-space"));
    const done = button("qz-button deck-sheet-done", "Done");
    done.addEventListener("click", closeSheet);
    header.appendChild(done);
    panel.appendChild(header);
    panel.appendChild(el("div", "qz-divider"));
    const scroll = el("div", "deck-sheet-scroll");
    const view = deckView(rowId, deck, canSave, true);
    scroll.appendChild(view.el);
    panel.appendChild(scroll);
    sheet.appendChild(panel);
    sheet.addEventListener("click", (e) => { if (e.target === sheet) closeSheet(); });
    document.body.appendChild(sheet);
    document.body.classList.add("sheet-open");
    sheet.focus();
    if (sheetShown) sheetShown(true);
    const onKey = (e) => { if (e.key === "Escape") { e.preventDefault(); closeSheet(); } };
    document.addEventListener("keydown", onKey, true);
    sheetView = { sheet, view, inline, rowId, key: deck.key, onKey };
  }
  function closeSheet() {
    if (!sheetView) return;
    const { sheet, inline, onKey } = sheetView;
    sheetView = null;
    document.removeEventListener("keydown", onKey, true);
    sheet.remove();
    document.body.classList.remove("sheet-open");
    if (sheetShown) sheetShown(false);
    if (inline && inline.el.isConnected) inline.draw();
  }
  // A deck that changed while its sheet is open changes there too.
  function deckChanged(rowId, deck, canSave) {
    if (sheetView && sheetView.rowId === rowId && sheetView.key === deck.key) {
      sheetView.view.update(deck, canSave);
      sheetView.view.follow();
    }
  }

  // Tests read what is shown.
  function describeDeck(d) {
    const card = d.querySelector(".deck-card .qz-body, .deck-card .qz-card-error");
    return {
      key: d.dataset.key,
      title: (d.querySelector(".deck-title") || { textContent: "" }).textContent,
      count: (d.querySelector(".deck-count") || { textContent: "" }).textContent,
      card: card ? card.innerText : "",
      type: card ? (d.querySelector(".deck-card").dataset.type || "") : "",
      dots: d.querySelectorAll(".deck-dot").length,
      saved: [...d.querySelectorAll(".deck-dot.saved")].map((x) => Number(x.dataset.index)),
      save: (d.querySelector(".deck-save .qz-save-text") || { textContent: null }).textContent,
      saveAll: (d.querySelector(".deck-save-all") || { textContent: null }).textContent,
    };
  }

  return { inlineCard, deckView, deckChanged, closeSheet, describeDeck,
           sheet: () => (sheetView ? sheetView.sheet : null) };
};
