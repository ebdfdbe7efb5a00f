#!/usr/bin/env python3
"""Reference values for the FSRS-5 scheduler test table.

Written straight from the published FSRS-5 formulas (the py-fsrs 4.x/5.x
scheduler and the open-spaced-repetition "The Algorithm" page, FSRS-5
section), independently of the C++ code:

  R(t, S)   = (1 + FACTOR * t / S) ^ DECAY,  DECAY = -0.5, FACTOR = 19/81
  I(r, S)   = round(S / FACTOR * (r ^ (1 / DECAY) - 1)), clamped to [1, max]
  S0(G)     = w[G-1]
  D0(G)     = w4 - e^(w5 * (G - 1)) + 1, clamped to [1, 10]
  D'(D, G)  = w7 * D0(4) + (1 - w7) * (D + (-w6 * (G - 3)) * (10 - D) / 9)
  S'r       = S * (1 + e^w8 * (11 - D) * S^-w9 * (e^(w10 * (1 - R)) - 1)
                 * (w15 if G = 2) * (w16 if G = 4))
  S'f       = min(w11 * D^-w12 * ((S + 1)^w13 - 1) * e^(w14 * (1 - R)),
                  S / e^(w17 * w18))
  S'short   = S * e^(w17 * (G - 3 + w18))      (review less than a day later)

Learning steps 1 min and 10 min, relearning step 10 min (the py-fsrs
defaults); fuzz off. Run it to print the rows of FsrsSchedulerTest.cpp.
"""
import math

W = [0.40255, 1.18385, 3.173, 15.69105, 7.1949, 0.5345, 1.4604, 0.0046,
     1.54575, 0.1192, 1.01925, 1.9395, 0.11, 0.29605, 2.2698, 0.2315,
     2.9898, 0.51655, 0.6621]
DECAY = -0.5
FACTOR = 19 / 81
LEARNING = [60, 600]      # seconds
RELEARNING = [600]
DAY = 86400


def clamp_d(d):
    return min(max(d, 1.0), 10.0)


def d0(g):
    return clamp_d(W[4] - math.exp(W[5] * (g - 1)) + 1)


def s0(g):
    return max(W[g - 1], 0.1)


def next_d(d, g):
    delta = -W[6] * (g - 3)
    damped = d + delta * (10 - d) / 9
    return clamp_d(W[7] * d0(4) + (1 - W[7]) * damped)


def retr(t, s):
    return (1 + FACTOR * t / s) ** DECAY


def recall(d, s, r, g):
    hard = W[15] if g == 2 else 1
    easy = W[16] if g == 4 else 1
    return s * (1 + math.exp(W[8]) * (11 - d) * s ** -W[9]
                * (math.exp((1 - r) * W[10]) - 1) * hard * easy)


def forget(d, s, r):
    long_term = W[11] * d ** -W[12] * ((s + 1) ** W[13] - 1) * math.exp((1 - r) * W[14])
    return min(max(long_term, 0.01), s / math.exp(W[17] * W[18]))


def short(s, g):
    return s * math.exp(W[17] * (g - 3 + W[18]))


def interval(s, r, max_ivl=36500):
    return int(min(max(round(s / FACTOR * (r ** (1 / DECAY) - 1)), 1), max_ivl))


def review(card, g, now, r):
    """card: dict(state, s, d, step, last, lapses). Returns (card, wait seconds)."""
    c = dict(card)
    elapsed = 0 if c['last'] is None else max(0, (now - c['last']) // DAY)
    if c['state'] == 'new':
        c['s'], c['d'] = s0(g), d0(g)
    else:
        if elapsed < 1:
            c['s'] = short(c['s'], g)
        else:
            R = retr(elapsed, c['s'])
            c['s'] = forget(c['d'], c['s'], R) if g == 1 else recall(c['d'], c['s'], R, g)
        c['d'] = next_d(c['d'], g)
    wait = None
    if c['state'] in ('new', 'learning', 'relearning'):
        steps = RELEARNING if c['state'] == 'relearning' else LEARNING
        step = 0 if c['state'] == 'new' else c['step']
        c['state'] = 'learning' if c['state'] == 'new' else c['state']
        if g == 1:
            c['step'], wait = 0, steps[0]
        elif g == 2:
            wait = steps[0] * 1.5 if (step == 0 and len(steps) == 1) else \
                (steps[0] + steps[1]) / 2 if step == 0 else steps[step]
        elif g == 3 and step + 1 < len(steps):
            c['step'], wait = step + 1, steps[step + 1]
        if wait is None:
            c['state'], c['step'] = 'review', 0
            wait = interval(c['s'], r) * DAY
    else:
        if g == 1:
            c['lapses'] += 1
            c['state'], c['step'], wait = 'relearning', 0, RELEARNING[0]
        else:
            wait = interval(c['s'], r) * DAY
    c['last'] = now
    return c, wait


def new_card():
    return dict(state='new', s=0.0, d=0.0, step=0, last=None, lapses=0)


def sequence(grades, r):
    card, now = new_card(), 0
    for g in grades:
        card, wait = review(card, g, now, r)
        now += wait
    return card, (now - card['last'])


for r in (0.9, 0.8):
    print(f"# retention {r}")
    for g in (1, 2, 3, 4):
        c, wait = review(new_card(), g, 0, r)
        print(f"first {g}: S={c['s']:.10f} D={c['d']:.10f} state={c['state']} wait={wait}")
    for name, grades in (("again-good-good-easy", [1, 3, 3, 4]), ("good x4", [3, 3, 3, 3])):
        c, wait = sequence(grades, r)
        print(f"{name}: S={c['s']:.10f} D={c['d']:.10f} state={c['state']} next={wait / DAY:.6f} days")
    base = dict(state='review', s=10.0, d=5.0, step=0, last=0, lapses=2)
    for days in (10, 30):
        for g in (1, 2, 3, 4):
            c, wait = review(base, g, days * DAY, r)
            print(f"review S=10 D=5 after {days}d grade {g}: S={c['s']:.10f} D={c['d']:.10f} "
                  f"state={c['state']} wait={wait / DAY:.6f} days lapses={c['lapses']}")
