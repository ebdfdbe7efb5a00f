#pragma once

// The annotation model of a PDF tab. Empty for now: the annotations area
// fills it. Made by DocumentViewModel::annotation() with the model as
// parent; holds it weakly. Main thread.

#include <QObject>
#include <QPointer>

namespace vesk {

class DocumentViewModel;

class AnnotationViewModel final : public QObject
{
    Q_OBJECT
public:
    explicit AnnotationViewModel(DocumentViewModel *parent);
    [[nodiscard]] DocumentViewModel *parentModel() const;

private:
    QPointer<QObject> m_parent;
};

} // namespace vesk
