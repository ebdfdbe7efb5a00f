#pragma once

// The add-sources sheet: a drop zone (click: file chooser) for PDF, HTML
// and Markdown files, a links box with its counter and add button, and
// the "Imports" list of progress rows. Its state is AddSourcesModel's;
// the sheet only closes through its close button. Modal QDialog; main
// thread.

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class AddSourcesModel;
class LibraryWindowLink;
class BrowserImports;
class SourceDropZone;

class AddSourcesSheet final : public QDialog
{
    Q_OBJECT
public:
    // `imports` must outlive the sheet.
    AddSourcesSheet(LibraryWindowLink *appState, BrowserImports *imports, QWidget *parent = nullptr);
    ~AddSourcesSheet() override;

    [[nodiscard]] AddSourcesModel &model() const { return *m_model; }
    [[nodiscard]] QPlainTextEdit *linksBox() const { return m_links; }
    [[nodiscard]] QPushButton *addButton() const { return m_addButton; }
    // Shown while imports run.
    [[nodiscard]] QPushButton *cancelImportsButton() const { return m_cancelImports; }
    [[nodiscard]] QLabel *counter() const { return m_counter; }
    [[nodiscard]] QWidget *dropZone() const;
    [[nodiscard]] QWidget *importsList() const { return m_importsSection; }
    [[nodiscard]] QToolButton *closeButton() const { return m_close; }

    // Replaces the file chooser (tests): returns the chosen files.
    std::function<void(std::function<void(QList<QUrl>)>)> chooseFiles;
    // Files dropped on the zone (the drop handler's end).
    void dropFiles(const QList<QUrl> &files);
    // Escape is not a way out; the close button is.
    void reject() override;


protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void syncState();
    void syncRows();

    QPointer<LibraryWindowLink> m_appState;
    std::unique_ptr<AddSourcesModel> m_model;
    SourceDropZone *m_zone = nullptr;
    QPlainTextEdit *m_links = nullptr;
    QLabel *m_placeholder = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_cancelImports = nullptr;
    QToolButton *m_close = nullptr;
    QWidget *m_importsSection = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QScrollArea *m_scroll = nullptr;
};

} // namespace vesk
