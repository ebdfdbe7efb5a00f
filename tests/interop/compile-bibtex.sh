#!/bin/sh
# Compiles the exported BibTeX of the fixture library under pdflatex, once
# with bibtex (plain.bst) and once with biber and biblatex, counts the
# errors of each tool (there must be none) and reads the names, years and
# titles back out of the PDF's text (check-compiled.js).
#   compile-bibtex.sh <fixture writer> <this source folder> <work folder>
# Every tool must be there: a missing one fails the check, it is never
# skipped. scripts/install-deps installs them.
set -eu
writer=$1
src=$2
work=$3

missing=""
for tool in pdflatex bibtex biber pdftotext node kpsewhich; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "compile-bibtex: missing:$missing (run scripts/install-deps)" >&2
  exit 1
fi
for file in biblatex.sty lmodern.sty plain.bst; do
  if ! kpsewhich "$file" >/dev/null 2>&1; then
    echo "compile-bibtex: the TeX file $file is missing (run scripts/install-deps)" >&2
    exit 1
  fi
done

rm -rf "$work/out" "$work/bibtex" "$work/biber"
mkdir -p "$work/home"
export HOME="$work/home"
"$writer" "$work/out"

# Scripts that the document's fonts lack (Cyrillic, CJK) print as "?": the
# check is of the BibTeX the program writes, not of this document's fonts.
preamble='\documentclass{article}
\usepackage[T1]{fontenc}
\usepackage{lmodern}
\makeatletter
\def\UTFviii@undefined@err#1{?}
\makeatother'

errors=0
latex() {
  # The last run's log holds every error the bibliography causes.
  pdflatex -interaction=nonstopmode doc.tex >/dev/null 2>&1 || true
}
count_latex_errors() {
  n=$(grep -c '^!' doc.log || true)
  if [ "$n" -ne 0 ]; then
    echo "$1: $n LaTeX error(s):" >&2
    grep -A2 '^!' doc.log | head -40 >&2
  fi
  errors=$((errors + n))
}

# bibtex with plain.bst
mkdir -p "$work/bibtex"
cd "$work/bibtex"
cp "$work/out/compile/library.bib" .
printf '%s\n%s\n' "$preamble" '\begin{document}
\nocite{*}
\bibliographystyle{plain}
\bibliography{library}
\end{document}' > doc.tex
latex
rc=0
bibtex doc >bibtex.out 2>&1 || rc=$?
n=$(sed -n 's/.*(There w[a-z]* \([0-9][0-9]*\) error message.*/\1/p' doc.blg | head -1)
n=${n:-0}
if [ "$rc" -ge 2 ] && [ "$n" -eq 0 ]; then n=1; fi
if [ "$n" -ne 0 ]; then
  echo "bibtex: $n error(s):" >&2
  cat bibtex.out >&2
fi
errors=$((errors + n))
warnings=$(grep -c '^Warning--' doc.blg || true)
echo "bibtex: $n error(s), $warnings warning(s)"
grep '^Warning--' doc.blg | head -20 || true
latex
latex
count_latex_errors "pdflatex after bibtex"
if ! pdftotext -enc UTF-8 doc.pdf doc.txt 2>/dev/null; then
  echo "$(basename "$PWD"): pdflatex made no PDF" >&2
  errors=$((errors + 1))
  : > doc.txt
fi

# biber with biblatex
mkdir -p "$work/biber"
cd "$work/biber"
cp "$work/out/compile/library.bib" .
printf '%s\n%s\n' "$preamble" '\usepackage[backend=biber,style=numeric,maxbibnames=99]{biblatex}
\addbibresource{library.bib}
\begin{document}
\nocite{*}
\printbibliography
\end{document}' > doc.tex
latex
rc=0
biber --quiet doc >biber.out 2>&1 || rc=$?
n=$(grep -c 'ERROR - ' doc.blg || true)
if [ "$rc" -ne 0 ] && [ "$n" -eq 0 ]; then n=1; fi
if [ "$n" -ne 0 ]; then
  echo "biber: $n error(s):" >&2
  grep 'ERROR - ' doc.blg >&2 || cat biber.out >&2
fi
errors=$((errors + n))
warnings=$(grep -c 'WARN - ' doc.blg || true)
echo "biber: $n error(s), $warnings warning(s)"
grep 'WARN - ' doc.blg | head -20 || true
latex
latex
count_latex_errors "pdflatex after biber"
if ! pdftotext -enc UTF-8 doc.pdf doc.txt 2>/dev/null; then
  echo "$(basename "$PWD"): pdflatex made no PDF" >&2
  errors=$((errors + 1))
  : > doc.txt
fi

cd "$work"
text_ok=0
node "$src/check-compiled.js" "$work/out/compile/expected.json" "$work/bibtex/doc.txt" "$work/biber/doc.txt" || text_ok=1
if [ "$errors" -ne 0 ]; then
  echo "compile-bibtex: $errors error(s) in all" >&2
  exit 1
fi
exit "$text_ok"
