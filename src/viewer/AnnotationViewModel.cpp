#include "viewer/AnnotationViewModel.h"

#include "viewer/DocumentViewModel.h"

namespace vesk {

AnnotationViewModel::AnnotationViewModel(DocumentViewModel *parent) : QObject(parent), m_parent(parent) {}

DocumentViewModel *AnnotationViewModel::parentModel() const
{
    return static_cast<DocumentViewModel *>(m_parent.data());
}

} // namespace vesk
