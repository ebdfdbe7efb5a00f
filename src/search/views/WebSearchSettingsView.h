#pragma once

// The "webSearch" pane of the settings window: the choice of web-search
// provider and the API keys of the four keyed services.
//
// State: the picker's choice (starts as the stored "webSearchProvider",
// "auto" when none), each key field's text, and each provider's result of
// its last save ("Saved" shows while it is true; typing hides it).
//
// Each time the page is shown it reads the four keys from the keyring once:
// a stored key replaces that field's text (shown masked), and whether a key
// is stored decides its "Remove" button; the status line names
// WebSearchProviderRegistry::currentProvider(). Save and Remove write the
// keyring and refresh both. The choice is written to the setting only when
// the page disappears (hidden by a tab switch or the window closing, or the
// application quitting), so until then the registry and the status line keep
// the stored choice. Nothing reads the keyring while painting.
//
// Main thread; the keyring calls are synchronous (see KeychainService).

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vesk {

class WebSearchProvider;
class WebSearchProviderRegistry;

class WebSearchSettingsView final : public QWidget
{
    Q_OBJECT
public:
    // Over the shared registry and its settings store.
    explicit WebSearchSettingsView(QWidget *parent = nullptr);
    // Over another registry (tests); it must outlive the page.
    explicit WebSearchSettingsView(const WebSearchProviderRegistry &registry, QWidget *parent = nullptr);
    ~WebSearchSettingsView() override;

    // The picker's value: "auto" or a provider id.
    [[nodiscard]] QString selectedProviderId() const;
    // The status line's text as shown.
    [[nodiscard]] QString providerStatusText() const;
    // The symbol the status line shows.
    [[nodiscard]] QString providerStatusSymbol() const { return m_statusSymbol; }

    // Reads the stored keys into the fields (each time the page is shown),
    // on a worker: the keyring may take its time. keysLoaded() when done.
    void loadStoredKeys();
    // Whether a read of the keys or the status is under way.
    [[nodiscard]] bool isLoading() const { return m_loading > 0; }
    // Writes the picker's value to the setting (each time the page disappears).
    void saveSelectedProvider();
    void saveKey(const QString &providerId);
    void removeKey(const QString &providerId);

    static inline const QString kStatusLineName = QStringLiteral("providerStatus");
    static inline const QString kPickerName = QStringLiteral("providerPicker");
    // Names of a provider's controls: prefix + provider id.
    static inline const QString kGroupToggleName = QStringLiteral("keyGroupToggle.");
    static inline const QString kGroupContentName = QStringLiteral("keyGroupContent.");
    static inline const QString kKeyFieldName = QStringLiteral("keyField.");
    static inline const QString kEnvCaptionName = QStringLiteral("envCaption.");
    static inline const QString kSaveButtonName = QStringLiteral("saveButton.");
    static inline const QString kRemoveButtonName = QStringLiteral("removeButton.");
    static inline const QString kSignupLinkName = QStringLiteral("signupLink.");
    static inline const QString kSavedLabelName = QStringLiteral("savedLabel.");

signals:
    void keysLoaded();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct KeyEditor
    {
        QToolButton *toggle = nullptr;
        QWidget *content = nullptr;
        QLineEdit *field = nullptr;
        QPushButton *save = nullptr;
        QPushButton *remove = nullptr;
        QWidget *saved = nullptr;
        QLabel *savedIcon = nullptr;
        QLabel *savedText = nullptr;
        QLabel *envCaption = nullptr;
        bool hasStoredKey = false;
        // The result of the last save; cleared by an edit or a removal.
        std::optional<bool> savedStatus;
    };

    void build();
    [[nodiscard]] QWidget *buildProviderSection();
    [[nodiscard]] QWidget *buildKeySection();
    [[nodiscard]] QWidget *buildKeyEditor(const WebSearchProvider &provider, KeyEditor &editor);
    // The status line names the provider in use, which takes the keys: read
    // on a worker too, with the keys when `fillFields`.
    void refreshStatusLine(bool fillFields = false);
    void showStatus(const QString &providerName, bool keyed);
    void refreshEditor(const QString &providerId);
    void refreshColours();

    const WebSearchProviderRegistry &m_registry;
    QComboBox *m_picker = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusText = nullptr;
    QString m_statusSymbol;
    QList<QLabel *> m_secondaryLabels; // footers and captions, recoloured with the palette
    QHash<QString, KeyEditor> m_editors;
    bool m_appeared = false;
    int m_loading = 0;
    quint64 m_loadGeneration = 0;
};

} // namespace vesk
