#pragma once

// The control in which the user picks the pages a tool works on: all
// pages, a "From:"/"To:" range, or a custom list ("1, 3, 5-8, 12"). It
// holds the caller's PageRange (set with setPageRange, the binding's
// value) and reports every change of it at once. Each time it is shown,
// and on setPageRange, it reads the range into its fields. The number
// fields take the locale's integer format and keep their last valid value
// while the text is not a number. Main thread.

#include "pdftools/PageRange.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace vesk {

class SegmentedPicker;

class PageRangeSelector final : public QWidget
{
    Q_OBJECT
public:
    PageRangeSelector(const PageRange &pageRange, qint64 totalPages, QWidget *parent = nullptr);

    [[nodiscard]] const PageRange &pageRange() const { return m_pageRange; }
    // The caller's value changed: read it into the fields.
    void setPageRange(const PageRange &range);
    [[nodiscard]] qint64 totalPages() const { return m_totalPages; }

    [[nodiscard]] const PageRangeFields &fields() const { return m_fields; }
    [[nodiscard]] SegmentedPicker *modePicker() const { return m_modePicker; }
    [[nodiscard]] QLineEdit *startField() const { return m_start; }
    [[nodiscard]] QLineEdit *endField() const { return m_end; }
    [[nodiscard]] QLineEdit *customField() const { return m_custom; }
    [[nodiscard]] QLabel *allPagesCaption() const { return m_allCaption; }

signals:
    void pageRangeChanged(const vesk::PageRange &range);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void showFields();
    void showPage(int index);
    void pickMode(PageRangeMode mode);
    void fieldEdited(QLineEdit *field, qint64 &value);
    void write(const PageRange &range);

    PageRange m_pageRange;
    qint64 m_totalPages;
    PageRangeFields m_fields;
    SegmentedPicker *m_modePicker;
    QStackedWidget *m_stack;
    QLabel *m_allCaption;
    QLineEdit *m_start;
    QLineEdit *m_end;
    QLineEdit *m_custom;
};

} // namespace vesk
