/*
 * Keeps one process-wide set of sub-model makers in a function-local static, built on first use
 * and replaced whole by each install.
 */
#include "viewer/DocumentSubModels.h"

namespace vesk {

namespace {

DocumentSubModelMakers &subModelMakerSlot()
{
    static DocumentSubModelMakers makers;
    return makers;
}

} // namespace

void installDocumentSubModelMakers(DocumentSubModelMakers makers) { subModelMakerSlot() = std::move(makers); }

const DocumentSubModelMakers &documentSubModelMakers() { return subModelMakerSlot(); }

} // namespace vesk
