/*
 * Edits a memo's line markers as plain text and works out where the caret belongs afterwards. The
 * functions acting on one line measure its prefix with Memo::marker and mostly rewrite it through
 * replaceRange, leaving the body alone. Renumbering and the badge walk the whole document and take
 * each line's kind from its block state, so those states must be current before either runs.
 * Functions that affect the caret return a new cursor, which the caller has to put into its view.
 */
#include "ui/text/MemoEditing.h"

#include "ui/text/MemoStyle.h"

#include <QTextBlock>
#include <QTextDocument>

namespace varno::text::MemoEditing {

namespace {

// A number always continues as "1. "; renumber corrects it later. A ticked item continues
// unticked.
QString continuation(Memo::Kind k)
{
    switch (k) {
    case Memo::Kind::check: return QStringLiteral("- [ ] ");
    case Memo::Kind::bullet: return QStringLiteral("- ");
    case Memo::Kind::num: return QStringLiteral("1. ");
    default: return {};
    }
}

QString markerFor(Memo::Kind k)
{
    switch (k) {
    case Memo::Kind::check: return QStringLiteral("- [ ] ");
    case Memo::Kind::bullet: return QStringLiteral("- ");
    case Memo::Kind::num: return QStringLiteral("1. ");
    case Memo::Kind::h1: return QStringLiteral("# ");
    case Memo::Kind::h2: return QStringLiteral("## ");
    case Memo::Kind::h3: return QStringLiteral("### ");
    default: return {};
    }
}

// True for an empty string too, so an item holding nothing after its marker counts as blank.
bool blank(QStringView s)
{
    for (QChar c : s)
        if (!(c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space))
            return false;
    return true;
}

QTextCursor caretAt(QTextDocument *doc, int pos)
{
    QTextCursor at(doc);
    at.setPosition(pos);
    return at;
}

} // namespace

void replaceRange(QTextDocument *doc, int from, int len, const QString &with)
{
    QTextCursor c(doc);
    c.beginEditBlock();
    c.setPosition(from);
    // insertText replaces the selection, so a zero len only inserts and an empty string only
    // deletes.
    c.setPosition(from + len, QTextCursor::KeepAnchor);
    c.insertText(with);
    c.endEditBlock();
}

bool convertShortcut(const QTextCursor &caret)
{
    const QTextBlock b = caret.block();
    const QString t = b.text();
    // A finished "- [ ] " matches none of these, so converting a line twice changes nothing.
    for (const char *prefix : {"[] ", "[ ] ", "- [] "}) {
        const QString p = QString::fromLatin1(prefix);
        if (t.startsWith(p)) {
            replaceRange(caret.document(), b.position(), int(p.size()), QStringLiteral("- [ ] "));
            return true;
        }
    }
    return false;
}

std::optional<QTextCursor> renumber(QTextDocument *doc, const QTextCursor &selection)
{
    struct Rep { int pos, len; QString text; };
    QList<Rep> reps;
    int n = 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        // Any line of another kind ends the run, and the next numbered line starts again from 1.
        if (MemoStyler::kindOfState(b.userState()) != Memo::Kind::num) {
            n = 0;
            continue;
        }
        ++n;
        const QString t = b.text();
        const Memo::Marker m = Memo::marker(t);
        const QString want = QString::number(n) + QStringLiteral(". ");
        if (QStringView(t).left(m.length) != want)
            reps.push_back({b.position(), int(m.length), want});
    }
    if (reps.isEmpty())
        return std::nullopt;
    int pos = selection.position(), anchor = selection.anchor();
    for (const Rep &r : reps) {
        // Going from "9. " to "10. " gives 4 - 3 = 1, so an end of the selection after it moves
        // one to the right.
        const int d = int(r.text.size()) - r.len;
        if (r.pos < pos) pos += d;
        if (r.pos < anchor) anchor += d;
    }
    QTextCursor c(doc);
    c.beginEditBlock();
    // Last to first: the positions were recorded before any edit, and changing a later line leaves
    // the earlier ones valid.
    for (auto it = reps.crbegin(); it != reps.crend(); ++it) {
        c.setPosition(it->pos);
        c.setPosition(it->pos + it->len, QTextCursor::KeepAnchor);
        c.insertText(it->text);
    }
    c.endEditBlock();
    QTextCursor restored(doc);
    // characterCount includes the final block separator, so the last valid position is one less.
    // Setting the anchor first keeps the selection's direction.
    restored.setPosition(qBound(0, anchor, doc->characterCount() - 1));
    restored.setPosition(qBound(0, pos, doc->characterCount() - 1), QTextCursor::KeepAnchor);
    return restored;
}

QTextCursor newline(QTextCursor c)
{
    QTextDocument *doc = c.document();
    const QTextBlock b = doc->findBlock(c.selectionStart());
    const QString t = b.text();
    const Memo::Marker m = Memo::marker(t);
    if (m.kind == Memo::Kind::check || m.kind == Memo::Kind::bullet || m.kind == Memo::Kind::num) {
        // Spaces after the marker count as text here, so such an item continues the list.
        if (t.size() > m.length) {
            // One insertText replaces any selection and adds both the break and the marker, making
            // a single undo step.
            c.insertText(QStringLiteral("\n") + continuation(m.kind));
            return c;
        }
        // An empty item ends the list.
        replaceRange(doc, b.position(), int(m.length), QString());
        return caretAt(doc, b.position());
    }
    c.insertText(QStringLiteral("\n"));
    return c;
}

std::optional<QTextCursor> deleteMarkerBackward(const QTextCursor &c)
{
    if (c.hasSelection())
        return std::nullopt;
    const QTextBlock b = c.block();
    const Memo::Marker m = Memo::marker(b.text());
    if (m.length == 0 || c.position() != b.position() + m.length)
        return std::nullopt;
    replaceRange(c.document(), b.position(), int(m.length), QString());
    return caretAt(c.document(), b.position());
}

QTextCursor toggleKind(const QTextCursor &c, Memo::Kind kind)
{
    const QTextBlock b = c.block();
    const Memo::Marker m = Memo::marker(b.text());
    // Asking for the kind the line already has leaves this empty, so the replacement below strips
    // the marker.
    const QString fresh = (kind == m.kind || kind == Memo::Kind::text) ? QString() : markerFor(kind);
    const int caret = c.position();
    replaceRange(c.document(), b.position(), int(m.length), fresh);
    // Keeps the caret on the same letter. With "- milk" at 0 and the caret at 4, changing to a
    // checklist gives 4 + 6 - 2 = 8. A caret at 0 would give 4, inside the new marker, so qMax
    // lifts it to 6.
    return caretAt(c.document(),
                   qMax(b.position() + int(fresh.size()), caret + int(fresh.size()) - int(m.length)));
}

void toggleTick(QTextDocument *doc, const QTextBlock &line)
{
    const Memo::Marker m = Memo::marker(line.text());
    // Offset 3 is the character between the brackets of "- [ ] ". The line must already be a
    // checklist item, as nothing here checks it.
    replaceRange(doc, line.position() + 3, 1, m.checked ? QStringLiteral(" ") : QStringLiteral("x"));
}

QTextCursor clamp(const QTextCursor &proposed, int oldPos, int oldAnchor)
{
    const int start = proposed.selectionStart(), end = proposed.selectionEnd();
    const QTextBlock b = proposed.document()->findBlock(start);
    const qsizetype m = Memo::marker(b.text()).length;
    if (m == 0)
        return proposed;
    const int lineStart = b.position();
    const int body = lineStart + int(m);
    if (start < lineStart || start >= body)
        return proposed;
    // Whole lines from their start (Select All, a drag over several lines) take their markers
    // along: deleting them leaves nothing behind.
    const int docEnd = proposed.document()->characterCount() - 1;
    // The block's length counts its separator, so the first test means the selection crosses the
    // line break. For "- milk" at 0, selecting 0 to 6 passes only if that is the whole document;
    // otherwise it shrinks to 2 to 6.
    if (start == lineStart && end > start && (end > lineStart + b.length() - 1 || (start == 0 && end == docEnd)))
        return proposed;
    QTextCursor out(proposed);
    if (start == end) {
        // A bare caret that stood right after the marker is leaving the text, so it goes to the
        // end of the previous line. The first line has none, and the caret stays at the text.
        const bool cameFromBody = oldPos == oldAnchor && oldPos == body;
        out.setPosition(lineStart >= 1 && cameFromBody ? lineStart - 1 : body);
        return out;
    }
    // A selection starting in the marker starts at the text instead.
    if (proposed.anchor() <= proposed.position()) {
        // If the selection also ends inside the marker, qMax collapses it to a caret at the text.
        out.setPosition(body);
        out.setPosition(qMax(body, end), QTextCursor::KeepAnchor);
    } else {
        // A backward selection keeps its moving end at the start, so extending it further still
        // works from the same side.
        out.setPosition(qMax(body, end));
        out.setPosition(body, QTextCursor::KeepAnchor);
    }
    return out;
}

Badge badge(const QTextDocument *doc)
{
    int first = -1;
    Memo::Progress prog;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        const int state = b.userState();
        if (MemoStyler::kindOfState(state) != Memo::Kind::check)
            continue;
        // Recorded before the blank test, so an empty first item can still carry the badge when a
        // later one has text.
        if (first < 0)
            first = b.blockNumber();
        const QString t = b.text();
        if (!blank(QStringView(t).mid(Memo::marker(t).length))) {
            ++prog.total;
            if (MemoStyler::checkedOfState(state))
                ++prog.done;
        }
    }
    // With only blank items total stays 0 and the block is -1, meaning no badge.
    return {prog.total > 0 ? first : -1, prog};
}

} // namespace varno::text::MemoEditing
