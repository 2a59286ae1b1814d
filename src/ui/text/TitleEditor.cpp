#include "ui/text/TitleEditor.h"

#include "model/Text.h"
#include "model/TextMerge.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTextDocument>
#include <cmath>

namespace varno::text {

TitleEditor::TitleEditor(qreal size, qreal lineHeight, QColor color, QWidget *parent)
    : CaretTextView(parent), m_size(size), m_lineH(std::floor(size * lineHeight + 0.5)), m_color(color)
{
    const QFont f = Brand::nsFont(size, 500);
    // Both faces' glyphs are centred in the fixed line box.
    const QFontMetricsF latin(f), korean(Brand::koreanFont(size, 500));
    const qreal ascent = qMax(latin.ascent(), korean.ascent());
    const qreal descent = qMax(latin.descent(), korean.descent());
    m_layout = new LineBoxLayout(document(), [this, ascent, descent](const QTextBlock &) {
        BlockMetrics m;
        m.lineHeight = m_lineH;
        m.ascent = ascent;
        m.descent = descent;
        return m;
    });
    document()->setDocumentLayout(m_layout);
    QFont tracked = f;
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, size * -0.028);
    setBareLook(tracked, color);
    setInsertionPointColor(color);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A title holds no tab either: Tab and Shift+Tab move on to the next control and back.
    setTabChangesFocus(true);
    connect(this, &QTextEdit::textChanged, this, [this] { updateGeometry(); });
    // An input method may finish its syllable after editing ended: that is still the user's
    // typing, and outside text that waited for it comes after.
    connect(this, &CaretTextView::compositionChanged, this, [this](bool c) {
        if (c)
            return;
        if (m_editing) {
            if (m_merge)
                applyPending();
            return;
        }
        commit();
        applyPending();
    });
}

QString TitleEditor::normalized(const QString &s)
{
    return Text::titleForm(s);
}

QString TitleEditor::keptForm(const QString &s) const
{
    // A pasted line break becomes a space right away, as the store would make it.
    return Text::dropControls(s);
}

void TitleEditor::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Text, c);
    setPalette(pal);
    setInsertionPointColor(c);
    viewport()->update();
}

void TitleEditor::showStored()
{
    setPlainTextQuietly(keptForm(m_text));
    updateGeometry();
}

void TitleEditor::setText(const QString &t)
{
    if (hasFocus() || m_editing || composing()) {
        // Nothing from outside replaces a title being typed: it waits, or its change joins the
        // person's once the input method is done with the syllable.
        if (m_merge && !composing())
            mergeIn(t);
        else
            m_pending = t;
        return;
    }
    m_pending.reset();
    m_text = t;
    if (documentText(document()) != keptForm(t))
        showStored();
}

void TitleEditor::mergeIn(const QString &theirs)
{
    // Both changes since the stored title stay, the caret where it was; the next commit is
    // measured against the new stored title, so it carries the person's change only. Titles
    // compare as the store keeps them: what it would clean is no change from elsewhere.
    m_pending.reset();
    const QString shown = documentText(document());
    const QString theirsKept = normalized(theirs);
    if (theirsKept == normalized(m_text) || theirsKept == normalized(shown)) {
        // The same title, or the person's own as the store took it: nothing to merge.
        m_text = theirs;
        return;
    }
    const TextMerge merge = mergeText(keptForm(m_text), shown, keptForm(theirs), true);
    m_text = theirs;
    if (!merge.edits.isEmpty()) {
        mergeQuietly(merge.edits);
        updateGeometry();
    }
    // One outside change, one clash: the same title met again is that change still.
    if (merge.clash && onClash && theirs != m_clashed) {
        m_clashed = theirs;
        onClash(theirs);
    }
}

void TitleEditor::keyPressEvent(QKeyEvent *e)
{
    if (composing()) {
        CaretTextView::keyPressEvent(e);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        clearFocus(); // ends editing, which commits
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        m_cancelled = true;
        showStored();
        clearFocus();
        m_cancelled = false;
        e->accept();
        return;
    }
    CaretTextView::keyPressEvent(e);
}

void TitleEditor::focusInEvent(QFocusEvent *e)
{
    CaretTextView::focusInEvent(e);
    m_editing = true;
}

void TitleEditor::focusOutEvent(QFocusEvent *e)
{
    CaretTextView::focusOutEvent(e);
    // A context menu or another window taking the keyboard leaves the editor its window's focus:
    // editing goes on, and commits only when focus really moves on (or the editor goes away).
    const Qt::FocusReason r = e->reason();
    if ((r == Qt::PopupFocusReason || r == Qt::ActiveWindowFocusReason) && firstResponder())
        return;
    endEditing();
}

void TitleEditor::hideEvent(QHideEvent *e)
{
    CaretTextView::hideEvent(e);
    endEditing();
}

void TitleEditor::endEditing()
{
    if (!m_editing)
        return;
    m_editing = false;
    if (!m_cancelled)
        commit();
    applyPending();
}

void TitleEditor::flushPendingEdit()
{
    CaretTextView::flushPendingEdit();
    if (m_editing && !m_cancelled)
        commit();
}

void TitleEditor::applyPending()
{
    if (!m_pending)
        return;
    const QString t = *m_pending;
    m_pending.reset();
    setText(t); // waits once more while an input method still composes
}

void TitleEditor::commit()
{
    const QString t = normalized(documentText(document()));
    if (t.isEmpty()) {
        showStored();
        return;
    }
    if (t != normalized(m_text) && onCommit)
        onCommit(t);
}

int TitleEditor::heightForWidth(int w) const
{
    if (w <= 0)
        return int(m_lineH);
    QTextDocument *doc = document();
    if (qAbs(doc->textWidth() - w) > 0.5)
        doc->setTextWidth(w);
    return int(qMax(std::ceil(m_layout->documentSize().height()), m_lineH));
}

QSize TitleEditor::sizeHint() const
{
    const int w = width() > 0 ? width() : 300;
    return QSize(w, heightForWidth(w));
}

void TitleEditor::resizeEvent(QResizeEvent *e)
{
    CaretTextView::resizeEvent(e);
    updateGeometry();
}

} // namespace varno::text
