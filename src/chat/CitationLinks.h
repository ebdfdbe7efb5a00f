#pragma once

// Citation links in chat answers, scheme "vesk":
//   vesk://cite/<KEY>?page=3&heading=...&time=750&text=...
//   vesk://cite/<KEY>#<heading>
//       a place in the library item with cite key KEY (page one-based);
//   vesk://page/<N>
//       page N (one-based) of the chat's own document.
// Scheme and host are compared exactly, letter case included, so the link
// is read from its text, not from a QUrl (which lowers both).
//
// Query values are percent-decoded twice ("heading" and "text" a second
// time, keeping the once-decoded value when that fails); in those two a "+"
// of the raw value reads as a space, "%2B" as a plus. A query with a "%" not followed
// by two hexadecimal digits cannot be read: the anchor is then empty.
//
// Main thread for navigation; parsing is pure.

#include <QString>

#include <optional>
#include <utility>

namespace vesk {

class ChatViewModel;
class DocumentViewModel;

struct CitationAnchor
{
    std::optional<qint64> page; // zero-based
    std::optional<QString> heading;
    std::optional<double> time; // seconds
    std::optional<QString> text;

    friend bool operator==(const CitationAnchor &, const CitationAnchor &) = default;
};

// The cite key (empty for the chat's own document) and the anchor; none
// when the link is no citation link.
[[nodiscard]] std::optional<std::pair<QString, CitationAnchor>> parseCitationURL(const QString &link);

// Moves the document to the anchor by its content type: a PDF to the page
// (a negative page is ignored; one past the end shows the last page) and
// then finds the text; a web page or Markdown document scrolls to the
// heading, else finds the text (kept for the document's viewer, and posted
// to the open web-page viewers); a media document seeks to the time.
// Returns what the user should be told: that the page does not exist.
std::optional<QString> navigateToAnchor(DocumentViewModel &document, const CitationAnchor &anchor);

// A citation link clicked outside the chat (a note's or a Markdown
// document's preview), followed as the chat follows one in an answer:
// through the document's chat. False when the link is no citation link or
// there is no document.
bool followCitationLink(DocumentViewModel *document, const QString &link);
// The same through a given chat (the library's, for a note without a
// document). False when the link is no citation link or there is no chat.
bool followCitationLinkIn(ChatViewModel *chat, const QString &link);

} // namespace vesk
