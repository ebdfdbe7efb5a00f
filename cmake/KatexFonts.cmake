# The KaTeX font faces the HTML views ship (woff2 from fonts-katex), shared
# by the chat page and the Markdown preview.
set(VESK_KATEX_FONTS
  KaTeX_AMS-Regular KaTeX_Caligraphic-Bold KaTeX_Caligraphic-Regular KaTeX_Fraktur-Bold
  KaTeX_Fraktur-Regular KaTeX_Main-Bold KaTeX_Main-BoldItalic KaTeX_Main-Italic KaTeX_Main-Regular
  KaTeX_Math-BoldItalic KaTeX_Math-Italic KaTeX_SansSerif-Bold KaTeX_SansSerif-Italic
  KaTeX_SansSerif-Regular KaTeX_Script-Regular KaTeX_Size1-Regular KaTeX_Size2-Regular
  KaTeX_Size3-Regular KaTeX_Size4-Regular KaTeX_Typewriter-Regular)
