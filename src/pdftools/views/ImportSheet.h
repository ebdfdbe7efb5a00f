#pragma once

// The sheet "Create PDF from Images": the user collects image files (a
// drop zone while the list is empty, "Add More" after), orders and prunes
// them, and "Create PDF" writes one page per image, in list order, to a
// file chosen in a save panel, then opens it.
//
// States: empty (the drop zone; Create disabled) <-> listing (rows with
// thumbnails and page sizes) -> creating (overlay) -> listing again with
// the error on failure or a cancelled panel, or closed on success. Rows
// are identified by position; the same file may be listed twice.
//
// Row thumbnails and sizes are read on a worker and cached by path; the
// PDF is built and written on a worker, one image after the other, and
// nothing is written when one image fails. Main thread.

#include "ui/controls/ProgressOverlay.h"
#include "pdftools/views/ToolDialogs.h"

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QUrl>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class DocumentViewModel;
class DropZoneView;


// What a row shows of a file, once read: the thumbnail when Qt decodes it,
// the page size when the PDF layer would make a page of it.
struct ImageRowInfo
{
    QImage thumbnail; // null: none
    std::optional<QSizeF> pageSize;
};

// One row of the list. Main thread.
class ImageRow final : public QWidget
{
    Q_OBJECT
public:
    ImageRow(const QUrl &file, int index, int count, QWidget *parent = nullptr);
    void setInfo(const ImageRowInfo &info);

    [[nodiscard]] QLabel *nameLabel() const { return m_name; }
    [[nodiscard]] QLabel *sizeLabel() const { return m_size; }
    [[nodiscard]] QLabel *thumbnailLabel() const { return m_thumbnail; }
    [[nodiscard]] QToolButton *upButton() const { return m_up; }
    [[nodiscard]] QToolButton *downButton() const { return m_down; }
    [[nodiscard]] QToolButton *removeButton() const { return m_remove; }

    // "100 x 50": whole points, fractions dropped.
    [[nodiscard]] static QString sizeText(QSizeF points);

signals:
    void moveUp();
    void moveDown();
    void remove();

private:
    QLabel *m_thumbnail;
    QLabel *m_name;
    QLabel *m_size;
    QToolButton *m_up;
    QToolButton *m_down;
    QToolButton *m_remove;
};

class ImportSheet final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 450;

    // The tab's model is kept, not used: the new PDF is a document of its own.
    explicit ImportSheet(DocumentViewModel *viewModel, QWidget *parent = nullptr);

    [[nodiscard]] const QList<QUrl> &imageURLs() const { return m_imageURLs; }
    [[nodiscard]] bool isCreating() const { return m_isCreating; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    // The sheet's actions.
    void addImages(const QList<QUrl> &files);
    void addFromOpenPanel();
    void moveUp(int index);
    void moveDown(int index);
    void removeImage(int index);
    // "Create PDF"; resolves when creation has ended.
    QCoro::Task<void> createPDF();

    // Reads a row's thumbnail (at most `thumbnailPixels` a side) and page
    // size. Blocks: a worker's call.
    [[nodiscard]] static ImageRowInfo readRowInfo(const QString &path, int thumbnailPixels);
    // Builds the PDF of the images in order and writes it atomically.
    // The sheet's message on failure ("Failed to load image: " and the
    // name, "Failed to save PDF."), else none. Blocks.
    [[nodiscard]] static std::optional<QString> buildPDF(const QList<QUrl> &images, const QString &target);

    ToolDialogs dialogs = installedToolDialogs();

    [[nodiscard]] QList<ImageRow *> rows() const;
    [[nodiscard]] DropZoneView *dropZone() const { return m_dropZone; }
    [[nodiscard]] QLabel *countLabel() const { return m_count; }
    [[nodiscard]] QLabel *errorLabel() const { return m_errorLabel; }
    [[nodiscard]] QPushButton *createButton() const { return m_createButton; }
    [[nodiscard]] QPushButton *addMoreButton() const { return m_addMore; }
    [[nodiscard]] ProgressOverlay *progressOverlay() const { return m_overlay.data(); }
    // Whether every row's thumbnail and size has been read.
    [[nodiscard]] bool rowsLoaded() const;

signals:
    void creationFinished();
    void rowsChanged();

protected:
    void reject() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildRows();
    void loadRowInfo(const QString &path);
    void setCreating(bool creating);
    void refresh();

    QPointer<DocumentViewModel> m_viewModel;
    QList<QUrl> m_imageURLs;
    bool m_isCreating = false;
    std::optional<QString> m_errorMessage;
    QHash<QString, ImageRowInfo> m_info;
    QSet<QString> m_loading;

    QStackedWidget *m_body;
    DropZoneView *m_dropZone;
    QScrollArea *m_list;
    QWidget *m_listContent;
    QVBoxLayout *m_rowsLayout;
    QPushButton *m_addMore;
    QLabel *m_count;
    QLabel *m_errorLabel;
    QPushButton *m_createButton;
    QPointer<ProgressOverlay> m_overlay;
};

} // namespace vesk
