/*
 * Defines plain value structs and, on top of them, observable state objects for the tools. A
 * setter hands its new value to PDFToolState::assign, which compares, stores and then emits one
 * shared changed signal, so the equality operators of the structs decide when listeners are told.
 * Lists whose elements have no equality are stored by hand-written setters that emit without
 * comparing. The state objects only hold what they are given: they do not clamp values or keep
 * related properties in step.
 */
#pragma once

// The state and value types of the further per-document PDF tools: batch
// processing, comparison, compression, text editing, fill and sign, form
// fields, header and footer, and watermarks. Only their data: the tools'
// operations come later. Each state object holds its tab back weakly
// (`parent`); nothing makes them yet.
//
// Enumerations with raw texts use the exact case name, case-sensitive;
// any other text gives no value.

#include "pdftools/DocumentToolHost.h"
#include "pdftools/PageRange.h"
#include "pdftools/RedactionRegion.h"
#include "pdftools/SecuritySettings.h"
#include "platform/core/RawValue.h"
#include "platform/pdf/PDFAnnotation.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>
#include <variant>

namespace vesk {

namespace pdf {
// A declaration is enough here because documents are held only through shared_ptr; code that calls
// into one needs the full header.
class PDFDocument;
}

// --- Shared enumerations ------------------------------------------------------------------------

// Compression level for PDF output (the "compressionQuality" setting).
enum class CompressionQuality { low, medium, high, maximum };
// Kind of a PDF form field.
enum class FormFieldType { textField, checkbox, radioButton, dropdown, pushButton, signature };

// Each case also needs its row in the table behind toRawValue; without it the text would be empty
// and allCases would leave the case out.
enum class BatchOperationType {
    compress,
    watermark,
    headerFooter,
    convertToImages,
    merge,
    passwordProtect,
    removePassword,
    redactPattern,
    flattenAnnotations,
};

// Plain overloads work in this direction because the argument's type selects the enumeration.
[[nodiscard]] QString toRawValue(CompressionQuality value);
[[nodiscard]] QString toRawValue(FormFieldType value);
[[nodiscard]] QString toRawValue(BatchOperationType value);
// The argument is a string for each enumeration, so the caller names the wanted type, as in
// fromRawValue<FormFieldType>(raw). The specialisations are declared here so that no caller
// instantiates the general template first.
template<> [[nodiscard]] std::optional<CompressionQuality> fromRawValue<CompressionQuality>(const QString &raw);
template<> [[nodiscard]] std::optional<FormFieldType> fromRawValue<FormFieldType>(const QString &raw);
template<> [[nodiscard]] std::optional<BatchOperationType> fromRawValue<BatchOperationType>(const QString &raw);
// Values come in the order of the enumerators, so a picker built from this list shows low first
// and maximum last.
template<> [[nodiscard]] QList<CompressionQuality> allCases<CompressionQuality>();
template<> [[nodiscard]] QList<FormFieldType> allCases<FormFieldType>();
template<> [[nodiscard]] QList<BatchOperationType> allCases<BatchOperationType>();

// --- Header and footer, watermark ------------------------------------------------------------

struct HeaderFooterConfig
{
    // A type of its own, so the four distances can be copied and compared as one value inside the
    // configuration.
    struct EdgeMargins
    {
        double top = 36;
        double bottom = 36;
        double left = 36;
        double right = 36;
        bool operator==(const EdgeMargins &) const = default;
    };

    // The six texts start empty, so a default configuration carries no header or footer text.
    QString headerLeft, headerCenter, headerRight;
    QString footerLeft, footerCenter, footerRight;
    QString fontName = QStringLiteral("Helvetica");
    double fontSize = 10;
    QColor color = QColor(Qt::black);
    EdgeMargins margins;
    PageRange pageRange = PageRange::all();
    qint64 startPageNumber = 1;
    QString batesPrefix, batesSuffix;
    qint64 batesStartNumber = 1;
    qint64 batesDigits = 6;
    // The flag does not guard the Bates fields: they keep their values while it is false and still
    // count in the comparison. Changing batesDigits from 6 to 8 with the flag off therefore makes
    // a view model emit changed.
    bool useBatesNumbering = false;

    // Doubles are compared exactly, so a font size of 10 and one of 10.0001 are different
    // configurations and setting one over the other notifies.
    bool operator==(const HeaderFooterConfig &) const = default;
};

struct WatermarkConfig
{
    struct Text
    {
        QString text;
        bool operator==(const Text &) const = default;
    };
    struct Image
    {
        QByteArray data;
        bool operator==(const Image &) const = default;
    };
    using WatermarkType = std::variant<Text, Image>;
    enum class WatermarkPosition { center, topLeft, topCenter, topRight, bottomLeft, bottomCenter, bottomRight };

    // The variant holds either a text or an image. Assigning an Image discards the text, so a tool
    // that lets the user switch back must keep the text elsewhere.
    WatermarkType type = Text{QStringLiteral("CONFIDENTIAL")};
    double opacity = 0.3;
    double rotation = 45;
    // The starting position is independent of the other fields; scale, rotation and opacity keep
    // their values when it changes.
    WatermarkPosition position = WatermarkPosition::center;
    double scale = 1;
    double fontSize = 48;
    QString fontName = QStringLiteral("Helvetica");
    QColor color = QColor(Qt::gray);
    bool isAboveContent = true;
    PageRange pageRange = PageRange::all();

    // Two variants with different alternatives are unequal even if both are empty, so switching
    // from an empty Text to an empty Image counts as a change.
    bool operator==(const WatermarkConfig &) const = default;
};

[[nodiscard]] QString toRawValue(WatermarkConfig::WatermarkPosition value);
template<> [[nodiscard]] std::optional<WatermarkConfig::WatermarkPosition>
fromRawValue<WatermarkConfig::WatermarkPosition>(const QString &raw);
template<> [[nodiscard]] QList<WatermarkConfig::WatermarkPosition> allCases<WatermarkConfig::WatermarkPosition>();

// --- Batch processing -----------------------------------------------------------------------

struct BatchJob
{
    // Carries no data: the alternative held by the variant is the whole information, and two
    // Pending values are equal.
    struct Pending
    {
        bool operator==(const Pending &) const = default;
    };
    struct Processing
    {
        // Progress exists only while the job is in this state and is lost when the status moves
        // on. Read it with std::get_if, since std::get throws for a job in another state.
        double progress = 0;
        bool operator==(const Processing &) const = default;
    };
    struct Completed
    {
        bool operator==(const Completed &) const = default;
    };
    struct Failed
    {
        bool operator==(const Failed &) const = default;
    };
    using BatchJobStatus = std::variant<Pending, Processing, Completed, Failed>;

    // Each default-constructed job draws a new random id, while a copy keeps the id of its source.
    // That lets a job be found again in a list that was copied, changed and set back.
    QUuid id = QUuid::createUuid();
    QUrl fileURL;
    BatchJobStatus status = Pending{};
    std::optional<QUrl> outputURL;
    // Kept beside the status, because Failed has no room for a message. Nothing ties the two
    // together, so code that changes the status must also set or clear this.
    std::optional<QString> error;
};

// The services with no stored state; their operations come later.
struct CompressionService
{
    // A QMutex can be neither copied nor moved, so the service cannot be either; pass it by
    // reference or pointer. The struct does not lock by itself: the caller does, and needs a
    // non-const service for it.
    QMutex mutex; // one caller at a time
};
struct ComparisonService
{
    QMutex mutex; // one caller at a time
};
struct WatermarkService
{
};
struct HeaderFooterService
{
};
struct ImageConversionService
{
};
struct MergeService
{
};

// One instance of each tool service; one caller at a time.
struct BatchProcessingService
{
    // Separate from the mutex inside compressionService: locking this one does not lock that one.
    QMutex mutex;
    // The services are members by value, so they live exactly as long as the batch service. Their
    // locks are private to this instance and do not exclude callers of a CompressionService made
    // elsewhere.
    CompressionService compressionService;
    WatermarkService watermarkService;
    HeaderFooterService headerFooterService;
    ImageConversionService imageConversionService;
    MergeService mergeService;
    SecurityService securityService;
    RedactionService redactionService;
};

// --- Comparison -----------------------------------------------------------------------------

struct ComparisonResult
{
    // Has both text conversions, but no allCases specialisation is declared beside them.
    enum class DifferenceType { textAdded, textRemoved, textChanged, imageChanged, annotationChanged };
    struct Difference
    {
        // A fresh id per difference tells apart two entries with the same type, bounds and
        // description.
        QUuid id = QUuid::createUuid();
        DifferenceType type = DifferenceType::textChanged;
        QRectF bounds;
        QString description;
    };

    QUuid id = QUuid::createUuid();
    qint64 pageIndex = 0;
    QList<Difference> differences;
    // Both an unset optional and a null QImage can stand for no picture, so a reader should check
    // for each.
    std::optional<QImage> diffImage;
};

[[nodiscard]] QString toRawValue(ComparisonResult::DifferenceType value);
template<> [[nodiscard]] std::optional<ComparisonResult::DifferenceType>
fromRawValue<ComparisonResult::DifferenceType>(const QString &raw);

// --- Fill and sign, form fields ----------------------------------------------------------------

struct SignatureModel
{
    struct Drawn
    {
        // The nesting keeps runs of points apart, so the end of one is not joined to the start of
        // the next. Qt compares QPointF approximately, so drawings that differ by rounding noise
        // are equal.
        QList<QList<QPointF>> points;
        bool operator==(const Drawn &) const = default;
    };
    struct Typed
    {
        QString text;
        QString fontName;
        bool operator==(const Typed &) const = default;
    };
    // Unlike WatermarkConfig::Image this alternative has no bytes; the model's imageData member is
    // the place for them.
    struct Image
    {
        bool operator==(const Image &) const = default;
    };
    using SignatureType = std::variant<Drawn, Typed, Image>;

    QUuid id = QUuid::createUuid();
    // Needed because a variant without an initialiser starts with its first alternative, which is
    // Drawn.
    SignatureType type = Typed{};
    std::optional<QByteArray> imageData;
    QString name;
    // Taken in UTC when the object is constructed; copies keep the original time.
    QDateTime dateCreated = QDateTime::currentDateTimeUtc();

    // The id and the creation time take part. Two separately made signatures therefore differ even
    // with the same content, while a copy equals its source until either is changed.
    bool operator==(const SignatureModel &) const = default;
};

// The keyed JSON form of a point: {"x": number, "y": number}.
[[nodiscard]] QJsonObject pointToJSON(QPointF point);
// Throws VeskError (invalidArgument) naming the member that is missing or
// not a number; other members are ignored.
[[nodiscard]] QPointF pointFromJSON(const QJsonObject &object);

// One struct serves each kind of field, and fieldType does not restrict the others: options or
// maxLength can be filled for a checkbox too, so readers must look at fieldType first.
struct FormFieldModel
{
    QUuid id = QUuid::createUuid();
    FormFieldType fieldType = FormFieldType::textField;
    QString name;
    QRectF bounds;
    qint64 pageIndex = 0;
    QString defaultValue;
    QStringList options;
    bool isRequired = false;
    bool isReadOnly = false;
    // Unset and 0 are different values here: unset means no limit was given.
    std::optional<qint64> maxLength;
    double fontSize = 12;
    QString fontName = QStringLiteral("Helvetica");
    QString tooltip;
    // An unset group and an empty group name compare as different, so use one of them
    // consistently.
    std::optional<QString> groupName;

    bool operator==(const FormFieldModel &) const = default;
};

// --- State objects ----------------------------------------------------------------------------

// The common part: the tab, held weakly.
class PDFToolState : public QObject
{
    Q_OBJECT
public:
    // The tab becomes the Qt parent as well, so deleting the tab deletes this object and nobody
    // else may own it then. With a null tab there is no such owner, and parentModel() returns
    // null.
    explicit PDFToolState(DocumentToolHost *parent) : QObject(parent), m_parent(parent) {}
    [[nodiscard]] DocumentToolHost *parentModel() const { return m_parent.data(); }

signals:
    // Does not say which property changed; a listener reads the properties it cares about again.
    void changed();

protected:
    // The order matters: the value is stored before the signal, so a slot calling the getter sees
    // the new one. The early return ends loops in which a slot sets the same value back. For
    // example, setProgress(0.5) called twice emits once.
    template<typename T> void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }

private:
    QPointer<DocumentToolHost> m_parent;
};

// Writes a getter, a setter and a field for one property. It ends in a private section, so plain
// members after it need their own access label. The getter returns a reference to the field, which
// shows later sets; copy the value to keep the old one. A type with a comma outside parentheses,
// such as QMap<int, QString>, would be split into two macro arguments.
#define VESK_TOOL_PROPERTY(Type, name, Setter, initial)                 \
public:                                                                 \
    [[nodiscard]] const Type &name() const { return m_##name; }         \
    void Setter(const Type &value) { assign(m_##name, value); }         \
                                                                        \
private:                                                                \
    Type m_##name = initial;

class BatchViewModel final : public PDFToolState
{
    Q_OBJECT
public:
    using PDFToolState::PDFToolState;
    // Jobs have no equality: every set notifies.
    [[nodiscard]] const QList<BatchJob> &jobs() const { return m_jobs; }
    // To update one job, copy jobs(), change the copy and set it back; listeners hear once for the
    // whole list.
    void setJobs(const QList<BatchJob> &jobs)
    {
        m_jobs = jobs;
        emit changed();
    }
    // For the configurations below, assign compares the whole struct, so one altered field inside
    // is enough to notify.
    VESK_TOOL_PROPERTY(BatchOperationType, operationType, setOperationType, BatchOperationType::compress)
    VESK_TOOL_PROPERTY(bool, isProcessing, setIsProcessing, false)
    VESK_TOOL_PROPERTY(double, overallProgress, setOverallProgress, 0)
    VESK_TOOL_PROPERTY(std::optional<QUrl>, outputDirectory, setOutputDirectory, std::nullopt)
    VESK_TOOL_PROPERTY(CompressionQuality, compressionQuality, setCompressionQuality, CompressionQuality::medium)
    VESK_TOOL_PROPERTY(WatermarkConfig, watermarkConfig, setWatermarkConfig, {})
    VESK_TOOL_PROPERTY(HeaderFooterConfig, headerFooterConfig, setHeaderFooterConfig, {})
    VESK_TOOL_PROPERTY(QString, password, setPassword, {})
    VESK_TOOL_PROPERTY(QString, redactPattern, setRedactPattern, {})
private:
    QList<BatchJob> m_jobs;
};

class CompareViewModel final : public PDFToolState
{
    Q_OBJECT
public:
    using PDFToolState::PDFToolState;
    // Documents are compared by pointer: setting the same one again is silent even if its pages
    // have changed. The shared pointers keep both documents alive until they are replaced or this
    // object goes.
    VESK_TOOL_PROPERTY(std::shared_ptr<pdf::PDFDocument>, document1, setDocument1, nullptr)
    VESK_TOOL_PROPERTY(std::shared_ptr<pdf::PDFDocument>, document2, setDocument2, nullptr)
public:
    [[nodiscard]] const QList<ComparisonResult> &results() const { return m_results; }
    // Leaves selectedDifferenceIndex as it was, so a caller replacing the results must reset it
    // when the old index no longer fits.
    void setResults(const QList<ComparisonResult> &results)
    {
        m_results = results;
        emit changed();
    }
    VESK_TOOL_PROPERTY(bool, isComparing, setIsComparing, false)
    VESK_TOOL_PROPERTY(double, progress, setProgress, 0)
    VESK_TOOL_PROPERTY(std::optional<qint64>, selectedDifferenceIndex, setSelectedDifferenceIndex, std::nullopt)
    VESK_TOOL_PROPERTY(bool, showOnlyDifferences, setShowOnlyDifferences, false)
private:
    QList<ComparisonResult> m_results;
};

class CompressViewModel final : public PDFToolState
{
    Q_OBJECT
public:
    using PDFToolState::PDFToolState;
    // The two sizes start unset, which keeps "not known yet" apart from 0 bytes. Setting both
    // emits twice, and the first signal arrives while the second size is still the old one.
    VESK_TOOL_PROPERTY(CompressionQuality, targetQuality, setTargetQuality, CompressionQuality::medium)
    VESK_TOOL_PROPERTY(bool, removeMetadata, setRemoveMetadata, false)
    VESK_TOOL_PROPERTY(bool, downsampleImages, setDownsampleImages, true)
    VESK_TOOL_PROPERTY(bool, isProcessing, setIsProcessing, false)
    VESK_TOOL_PROPERTY(double, progress, setProgress, 0)
    VESK_TOOL_PROPERTY(std::optional<qint64>, originalSize, setOriginalSize, std::nullopt)
    VESK_TOOL_PROPERTY(std::optional<qint64>, compressedSize, setCompressedSize, std::nullopt)
    VESK_TOOL_PROPERTY(bool, flattenAnnotations, setFlattenAnnotations, false)
    VESK_TOOL_PROPERTY(bool, removeBookmarks, setRemoveBookmarks, false)
};

class EditViewModel final : public PDFToolState
{
    Q_OBJECT
public:
    using PDFToolState::PDFToolState;
    // assign uses Qt's approximate comparison for the rectangle, so a tiny shift in editingBounds
    // is neither stored nor announced. Image bounds and page index are separate properties;
    // between the two sets a listener can see new bounds with the old page.
    VESK_TOOL_PROPERTY(bool, isEditingText, setIsEditingText, false)
    VESK_TOOL_PROPERTY(QString, editingText, setEditingText, {})
    VESK_TOOL_PROPERTY(QRectF, editingBounds, setEditingBounds, {})
    VESK_TOOL_PROPERTY(qint64, editingPageIndex, setEditingPageIndex, 0)
    VESK_TOOL_PROPERTY(QString, editingFontName, setEditingFontName, QStringLiteral("Helvetica"))
    VESK_TOOL_PROPERTY(double, editingFontSize, setEditingFontSize, 12)
    VESK_TOOL_PROPERTY(QColor, editingFontColor, setEditingFontColor, QColor(Qt::black))
    VESK_TOOL_PROPERTY(std::optional<QRectF>, selectedImageBounds, setSelectedImageBounds, std::nullopt)
    VESK_TOOL_PROPERTY(std::optional<qint64>, selectedImagePageIndex, setSelectedImagePageIndex, std::nullopt)
    VESK_TOOL_PROPERTY(std::optional<pdf::PDFAnnotation>, originalAnnotationForEdit, setOriginalAnnotationForEdit,
                       std::nullopt)
};

class FillSignViewModel final : public PDFToolState
{
    Q_OBJECT
public:
    using PDFToolState::PDFToolState;
    // The active signature is a copy, not a reference into the saved list. Changing the list
    // leaves it as it was; its id links the two.
    VESK_TOOL_PROPERTY(QList<SignatureModel>, savedSignatures, setSavedSignatures, {})
    VESK_TOOL_PROPERTY(std::optional<SignatureModel>, activeSignature, setActiveSignature, std::nullopt)
    VESK_TOOL_PROPERTY(bool, isPlacingSignature, setIsPlacingSignature, false)
};

class FormEditorViewModel final : public PDFToolState
{
    Q_OBJECT
public:
    using PDFToolState::PDFToolState;
    // setFields does not touch selectedField, so after removing or editing a field the caller must
    // update the selection too.
    VESK_TOOL_PROPERTY(QList<FormFieldModel>, fields, setFields, {})
    VESK_TOOL_PROPERTY(std::optional<FormFieldModel>, selectedField, setSelectedField, std::nullopt)
    VESK_TOOL_PROPERTY(FormFieldType, currentFieldType, setCurrentFieldType, FormFieldType::textField)
    VESK_TOOL_PROPERTY(bool, isDetectingFields, setIsDetectingFields, false)
};

class HeaderFooterViewModel final : public PDFToolState
{
    Q_OBJECT
public:
    using PDFToolState::PDFToolState;
    // There are no setters for single fields. To change the top margin from 36 to 72, copy
    // config(), set margins.top and pass the copy to setConfig.
    VESK_TOOL_PROPERTY(HeaderFooterConfig, config, setConfig, {})
    VESK_TOOL_PROPERTY(bool, isApplying, setIsApplying, false)
    VESK_TOOL_PROPERTY(bool, isPreviewVisible, setIsPreviewVisible, false)
};

class WatermarkViewModel final : public PDFToolState
{
    Q_OBJECT
public:
    using PDFToolState::PDFToolState;
    // customText and imageData stand apart from config: setting either does not change
    // config().type, which keeps "CONFIDENTIAL" until a new configuration is set.
    VESK_TOOL_PROPERTY(WatermarkConfig, config, setConfig, {})
    VESK_TOOL_PROPERTY(bool, isPreviewVisible, setIsPreviewVisible, false)
    VESK_TOOL_PROPERTY(bool, isApplying, setIsApplying, false)
    VESK_TOOL_PROPERTY(QString, customText, setCustomText, {})
    VESK_TOOL_PROPERTY(std::optional<QByteArray>, imageData, setImageData, std::nullopt)
};

#undef VESK_TOOL_PROPERTY

} // namespace vesk
