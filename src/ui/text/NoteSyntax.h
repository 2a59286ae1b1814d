#pragma once
// The note syntax, pure: line kinds and markers, list continuation, the typed shortcuts, card
// links and the inline span patterns. The styler and the editor read it; tests read it alone.
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>

class QRegularExpression;

namespace varno::text {

// The note syntax, pure.
namespace NoteSyntax {
enum class Line { plain, heading, uncheckedBox, checkedBox, bullet, numbered, quote, rule };
struct LineInfo {
    Line kind = Line::plain;
    int lead = 0;        // leading spaces
    int level = 0;       // heading level
    int markerLength = 0; // marker within the rest (hashes and space, digits and full stop, "> ", …)
};
LineInfo classify(QStringView line);
// false for an unchecked box line, true for a checked one, none otherwise (tested as passed).
std::optional<bool> checkbox(QStringView line);
QString stripLineMarker(const QString &line);
struct ListMarker {
    QString marker;
    QString next;
};
// The list marker a body starts with and the one a continued line gets.
std::optional<ListMarker> listMarker(QStringView body);
// The typed shortcuts applied to a text: "[ ] " → "☐ ", "[x] " → "☑ ", "- " → "• " at line starts.
// Returns the replacements (position, length, replacement) from last to first.
struct Replacement {
    int pos, len;
    QString with;
};
QList<Replacement> shortcuts(const QString &text);
// The card link for a title: letters, marks and digits stay as they are.
QString cardLink(const QString &title);
// The title back from a card link (empty when the link has no name).
QString cardTitle(const QString &link);
// Whether a link is a card link (made by cardLink).
bool isCardLink(QStringView href);
// Whether a clicked link may be opened by the desktop: web and mail links only.
bool safeToOpen(const QUrl &url);
// The inline spans a line marks up, each found by its pattern (capture 1: the span's text;
// links: the whole match).
enum class Span { bold, italic, strike, mark, code, card, link };
const QRegularExpression &spanPattern(Span span);
} // namespace NoteSyntax

} // namespace varno::text
