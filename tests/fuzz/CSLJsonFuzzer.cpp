// Fuzz target for the reference readers: bytes as a CSL-JSON item and as a
// CrossRef works reply. The CSL-JSON reader must never throw, and whatever it
// reads must come back unchanged from its own written form; the CrossRef
// reader may only throw CrossRefError. Anything else is a finding.
#include "citations/CrossRefClient.h"
#include "citations/InterchangeFormats.h"
#include "citations/ReferenceFormatter.h"
#include "library/model/CSLItemJson.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto item = cslItemFromJsonText(bytes)) {
        if (cslItemFromJson(toCSLJson(*item)) != item)
            std::abort();
        (void)formatAPA(*item);
        (void)formatMLA(*item);
        (void)formatChicago(*item);
        (void)formatBibTeX(*item);
        (void)formatRIS(*item);
    }
    try {
        (void)parseCrossRefWork(bytes);
    } catch (const CrossRefError &) {
    }
    return 0;
}
