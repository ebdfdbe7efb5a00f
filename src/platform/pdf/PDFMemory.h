#pragma once

#include <cstddef>

namespace vesk::pdf {

// Bytes MuPDF holds right now, for all documents of the process (its caches
// included).
[[nodiscard]] std::size_t pdfMemoryInUse();

// The most MuPDF may hold; an allocation beyond it fails and surfaces as a
// PDFError (outOfMemory) or an empty result. Defaults to 2 GiB. Any thread.
void setPDFMemoryLimit(std::size_t bytes);
[[nodiscard]] std::size_t pdfMemoryLimit();

} // namespace vesk::pdf
