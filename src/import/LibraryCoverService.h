#pragma once

// Cover images of library items: a PDF's first page, or an offscreen
// snapshot of a stored web page. Covers are JPEG data (quality 80) at twice
// their size in points, with that density (144 dpi) recorded in the file;
// they are stored as "cover.webp" whatever their encoding, so readers
// decode them by content (decodeCover).
//
// PDF covers are rendered one at a time on the service's own worker. The
// HTML snapshot needs a web engine, which logic does not link: it goes
// through an HTMLSnapshotter that the application's views install; without
// one, HTML pages get no cover.

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace vesk {

// Renders a stored HTML page offscreen. Main thread.
class HTMLSnapshotter
{
public:
    virtual ~HTMLSnapshotter() = default;
    // Loads the page and calls `done` exactly once, on the main thread,
    // with an image of the `viewport` (points, at the image's device pixel
    // ratio) or none and a description of the failure.
    virtual void snapshot(const QString &htmlPath, QSizeF viewport,
                          std::function<void(std::optional<QImage> image, QString failure)> done) = 0;
};

class LibraryCoverService final
{
public:
    explicit LibraryCoverService(double maxDimension = 320);
    ~LibraryCoverService();

    // The longer side of a PDF cover, in points.
    const double maxDimension;
    static constexpr QSizeF kSnapshotViewport{1024, 768};
    static constexpr QSizeF kHTMLCoverSize{320, 240};

    // The first page fitted into maxDimension points; none for a file that
    // is not a PDF or has no pages. Runs on the service's worker, one at a
    // time. Any thread.
    [[nodiscard]] QFuture<std::optional<QByteArray>> generatePDFCover(const QString &pdfPath);
    // The same work on the calling thread. Blocks.
    [[nodiscard]] static std::optional<QByteArray> renderPDFCover(const QString &pdfPath, double maxDimension);

    // A snapshot of the page reduced to 320 x 240 points (reduced and
    // encoded on the service's worker). Main thread; `done` runs once, on
    // the main thread, unless `context` is gone.
    void generateHTMLCover(const QString &htmlPath, QObject *context,
                           std::function<void(std::optional<QByteArray>)> done);
    void setHTMLSnapshotter(std::unique_ptr<HTMLSnapshotter> snapshotter);
    [[nodiscard]] bool hasHTMLSnapshotter() const { return bool(m_snapshotter); }

    // JPEG at quality 80 with the image's device pixel ratio kept as its
    // density; none when encoding fails or the image is null.
    [[nodiscard]] static std::optional<QByteArray> encodeCover(const QImage &image);
    // Cover bytes of any format Qt reads, by content; a null image when
    // they are not an image. The device pixel ratio comes from the density.
    [[nodiscard]] static QImage decodeCover(const QByteArray &bytes);

private:
    // Draws into `bitmap` when it has the page's size and keeps the drawn
    // bitmap there for the next cover.
    [[nodiscard]] static std::optional<QByteArray> renderPDFCover(const QString &pdfPath, double maxDimension,
                                                                  QImage &bitmap);

    QThreadPool m_worker;
    // The last PDF cover's pixels, used only on m_worker.
    std::shared_ptr<QImage> m_bitmap = std::make_shared<QImage>();
    std::unique_ptr<HTMLSnapshotter> m_snapshotter;
};

} // namespace vesk
