/*
 * Equality, search and ordering take separate routes here. Equality compares keys built by folding
 * and normalizing, so no collator or locale is involved. Search runs ICU's string search with a
 * cached collator and falls back to the same folded keys when ICU reports an error. Ordering uses
 * a cached QCollator. Each cached collator belongs to one thread and is checked against the
 * current locale on every call.
 */
#include "library/model/TextComparison.h"

#include <QCollator>
#include <QLocale>

#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/usearch.h>

#include <memory>

namespace vesk {

namespace {

// Full Unicode case folding ("ß" folds to "ss"); QString::toCaseFolded
// does the simple one-to-one folding only.
QString fullCaseFold(const QString &text)
{
    if (text.isEmpty())
        return text;
    // The size is a guess, and a second pass covers a wrong one: 20 "ﬃ" ligatures get 20 + 10 + 8
    // = 38 units but fold to 60, so ICU reports an overflow with the needed length and the retry
    // has exactly that.
    QString folded(text.size() + text.size() / 2 + 8, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(reinterpret_cast<UChar *>(folded.data()), int32_t(folded.size()),
                                             reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()),
                                             U_FOLD_CASE_DEFAULT, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            folded.resize(length);
            continue;
        }
        // An exactly filled buffer gives only a "not terminated" warning, which U_FAILURE does not
        // count as an error.
        if (U_FAILURE(status))
            break;
        folded.resize(length);
        return folded;
    }
    return text.toCaseFolded();
}

// Precomposed "É" and "E" plus a combining acute both become "e" plus the accent. The second
// normalization is needed because folding can leave text that is no longer in normal form.
QString caseFoldKey(const QString &text)
{
    // Canonical caseless matching: NFD(fold(NFD(x))).
    return fullCaseFold(text.normalized(QString::NormalizationForm_D)).normalized(QString::NormalizationForm_D);
}

QString currentLocaleName()
{
    return QLocale().name();
}

// An ICU collator at secondary strength (case ignored, accents kept) for the
// current locale, rebuilt when the locale changes.
class SearchCollator final
{
public:
    // The collator stays owned here, and the pointer holds until a later call sees another locale.
    // Null means ICU could not open one; the next call then tries again, even for the same locale.
    UCollator *get()
    {
        const QString locale = currentLocaleName();
        if (!m_collator || locale != m_locale) {
            UErrorCode status = U_ZERO_ERROR;
            m_collator.reset(ucol_open(locale.toLatin1().constData(), &status));
            if (U_FAILURE(status))
                m_collator.reset();
            else
                ucol_setStrength(m_collator.get(), UCOL_SECONDARY);
            m_locale = locale;
        }
        return m_collator.get();
    }

private:
    struct Close
    {
        void operator()(UCollator *c) const { ucol_close(c); }
    };
    std::unique_ptr<UCollator, Close> m_collator;
    QString m_locale;
};

class SortCollator final
{
public:
    QCollator &get()
    {
        const QLocale locale;
        if (!m_collator || locale.name() != m_locale) {
            m_collator.emplace(locale);
            m_collator->setCaseSensitivity(Qt::CaseInsensitive);
            m_locale = locale.name();
        }
        return *m_collator;
    }

private:
    std::optional<QCollator> m_collator;
    QString m_locale;
};

} // namespace

bool caselessEquals(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    return caseFoldKey(a) == caseFoldKey(b);
}

bool localizedContains(const QString &haystack, const QString &needle)
{
    if (needle.isEmpty() || haystack.isEmpty())
        return false;
    thread_local SearchCollator collator;
    UCollator *coll = collator.get();
    if (coll) {
        UErrorCode status = U_ZERO_ERROR;
        // The search works on the two strings' own buffers and borrows the collator, so all three
        // must outlive it. The null break iterator lets a match start inside a word.
        UStringSearch *search = usearch_openFromCollator(
            reinterpret_cast<const UChar *>(needle.utf16()), int32_t(needle.size()),
            reinterpret_cast<const UChar *>(haystack.utf16()), int32_t(haystack.size()), coll, nullptr, &status);
        if (U_SUCCESS(status)) {
            const int32_t at = usearch_first(search, &status);
            usearch_close(search);
            // Offset 0 is a valid match, hence the test against USEARCH_DONE. A failed search is
            // not taken as "not found" but goes on to the folded search below.
            if (U_SUCCESS(status))
                return at != USEARCH_DONE;
        } else if (search) {
            usearch_close(search);
        }
    }
    // Without a collator: the locale-independent caseless search.
    return caseFoldKey(haystack).contains(caseFoldKey(needle));
}

int localizedCompare(const QString &a, const QString &b)
{
    thread_local SortCollator collator;
    return collator.get().compare(a, b);
}

} // namespace vesk
