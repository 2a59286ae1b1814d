#include "ui/capture/CaptureField.h"
#include "ui/kit/FieldKeyHold.h"

#include <QApplication>
#include "model/Text.h"

#include "platform/X11.h"
#include "ui/capture/CaptureModel.h"
#include "ui/text/LineBoxLayout.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <cmath>

namespace varno::capture {

namespace {

// One line that never wraps: the document is as wide as its text, so the view scrolls
// sideways to keep the caret in sight.
class LineLayout : public text::LineBoxLayout
{
public:
    using text::LineBoxLayout::LineBoxLayout;
    QSizeF documentSize() const override
    {
        QSizeF s = text::LineBoxLayout::documentSize();
        const QTextBlock b = document()->firstBlock();
        qreal w = 0;
        if (b.isValid() && b.layout() && b.layout()->lineCount() > 0)
            w = b.layout()->lineAt(0).naturalTextWidth() + 4; // room for the caret
        s.setWidth(std::ceil(w));
        return s;
    }
    // Lays the line out again when its lines no longer cover its text (a format change can
    // leave them stale), and tells the view the new width.
    void settle()
    {
        const QTextBlock b = document()->firstBlock();
        if (b.isValid() && b.layout()) {
            QTextLayout *tl = b.layout();
            const int want = b.length() - 1 + int(tl->preeditAreaText().size());
            if (tl->lineCount() == 0 || tl->lineAt(0).textLength() != want)
                refreshBlock(b);
        }
        Q_EMIT documentSizeChanged(documentSize());
    }
};

constexpr int kLineWidth = 4'000'000;

// The line as the store will keep it: controls and bidi overrides go (they would show as boxes
// or turn a tag around on screen only), line breaks and tabs become spaces.
QString flattened(const QString &raw)
{
    return Text::dropControls(raw);
}

} // namespace

CaptureField::CaptureField(QWidget *parent, const Style &style) : text::CaretTextView(parent), m_style(style)
{
    const QFont f = Brand::nsFont(m_style.size, 400);
    const QFontMetricsF latin(f), korean(Brand::koreanFont(m_style.size, 400));
    const qreal ascent = qMax(latin.ascent(), korean.ascent());
    const qreal descent = qMax(latin.descent(), korean.descent());
    const qreal lineH = m_style.height;
    auto *layout = new LineLayout(document(), [ascent, descent, lineH](const QTextBlock &) {
        text::BlockMetrics m;
        m.lineHeight = lineH;
        m.ascent = ascent;
        m.descent = descent;
        return m;
    });
    document()->setDocumentLayout(layout);
    QFont tracked = f;
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, m_style.kern * m_style.size);
    setBareLook(tracked, m_style.ink);
    // One line: the line box layout needs a width, so it gets one no text reaches.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLineWrapColumnOrWidth(kLineWidth);
    setInsertionPointColor(T::accent());
    setFixedHeight(m_style.height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTabChangesFocus(false);
    setObjectName(QStringLiteral("captureField"));
    setAccessibleName(m_style.placeholder);

    platform::x11::watchKeyTimes();

    connect(this, &QTextEdit::textChanged, this, [this, layout] {
        layout->settle();
        if (m_applying || m_programmatic)
            return;
        userChanged();
    });
}

QString CaptureField::text() const
{
    return text::documentText(document());
}

QString CaptureField::shownText() const
{
    QString t = text();
    const QTextBlock b = document()->firstBlock();
    if (b.isValid() && b.layout()) {
        const QString pre = b.layout()->preeditAreaText();
        if (!pre.isEmpty())
            t.insert(qBound(0, b.layout()->preeditAreaPosition(), int(t.size())), pre);
    }
    return t;
}

void CaptureField::setText(const QString &t)
{
    const QString shown = flattened(t);
    if (shown == text() || hasMarkedText() || composing())
        return; // a composing syllable is never overwritten; the owner's text comes again
    m_applying = true;
    setPlainTextQuietly(shown);
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
    m_applying = false;
    paintTags();
    ensureCursorVisible();
}

void CaptureField::setFolders(const QStringList &folders)
{
    if (folders == m_folders)
        return;
    m_folders = folders;
    paintTags();
}

void CaptureField::requestFocus()
{
    QPointer<CaptureField> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible())
            return;
        // Taken from a stand-in for this field: the syllable open there goes on here. The
        // toolkit finishes an open syllable on any other change of focus (and resets the engine).
        QWidget *from = QApplication::focusWidget();
        const bool handsOn = from && from != self && from->property(kit::kHandsOnComposition).toBool();
        self->setFocus(handsOn ? Qt::PopupFocusReason : Qt::OtherFocusReason);
        QTextCursor c = self->textCursor();
        c.movePosition(QTextCursor::End);
        self->setTextCursor(c);
    });
}

void CaptureField::userChanged()
{
    paintTags();
    if (onText)
        onText(text());
}

void CaptureField::afterComposition()
{
    paintTags();
    const std::optional<QString> shown =
        hasMarkedText() ? std::optional<QString>(shownText()) : std::nullopt;
    if (shown != m_lastShown) {
        if (m_lastShown && !shown)
            m_finishedBy = platform::x11::lastKeyPressTime();
        m_lastShown = shown;
        if (onShown)
            onShown(shown);
    }
}

QList<QTextLayout::FormatRange> CaptureField::tagFormats(const QString &shown, const QStringList &folders,
                                                         const QColor &accent, qreal newTagAlpha,
                                                         const std::function<bool(const QString &)> &makesFolder)
{
    QList<QTextLayout::FormatRange> out;
    if (folders.isEmpty() || shown.isEmpty())
        return out;
    QTextCharFormat known;
    known.setForeground(accent);
    for (const QString &f : folders)
        for (const auto &[start, length] : CaptureModel::tagMatches(f, shown))
            out.append({start, length, known});
    if (const std::optional<CaptureModel::Tag> tag = CaptureModel::trailingTag(shown);
        tag && !folders.contains(tag->name) && (!makesFolder || makesFolder(shown))) {
        QTextCharFormat fresh;
        fresh.setForeground(T::alpha(accent, newTagAlpha));
        out.append({tag->start, tag->length, fresh});
    }
    return out;
}

QList<QTextLayout::FormatRange> CaptureField::appliedFormats() const
{
    const QTextBlock b = document()->firstBlock();
    return b.isValid() && b.layout() ? b.layout()->formats() : QList<QTextLayout::FormatRange>{};
}

void CaptureField::paintTags()
{
    if (m_painting)
        return;
    const QTextBlock b = document()->firstBlock();
    if (!b.isValid() || !b.layout())
        return;
    QTextLayout *tl = b.layout();
    // The input method's own formats (its underline) cover the composition; they stay.
    QList<QTextLayout::FormatRange> formats =
        tagFormats(shownText(), m_folders, T::accent(), m_style.newTagAlpha, makesFolder);
    const int pre = tl->preeditAreaPosition();
    const int preLen = int(tl->preeditAreaText().size());
    if (preLen > 0) {
        for (const QTextLayout::FormatRange &r : tl->formats())
            if (r.start >= pre && r.start + r.length <= pre + preLen && !r.format.hasProperty(QTextFormat::ForegroundBrush))
                formats.append(r);
    }
    if (formats == tl->formats())
        return;
    m_painting = true;
    tl->setFormats(formats);
    document()->markContentsDirty(b.position(), b.length());
    static_cast<LineLayout *>(document()->documentLayout())->settle();
    m_painting = false;
    viewport()->update();
}

bool CaptureField::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (text::compositionKey(k->key())) {
            // Ours, never a window shortcut or the focus chain.
            if (e->type() == QEvent::ShortcutOverride) {
                e->accept();
                return true;
            }
            if (!composing()) {
                keyPressEvent(k);
                return true;
            }
        }
    }
    return text::CaretTextView::event(e);
}

void CaptureField::keyPressEvent(QKeyEvent *e)
{
    // The input method may hand on the key that finished a syllable some turns later. With no
    // key pressed since the syllable ended, this is that key, not a new one.
    const bool handedOn = m_finishedBy != 0 && platform::x11::lastKeyPressTime() == m_finishedBy;
    if (handedOn && text::compositionKey(e->key())) {
        m_finishedBy = 0;
        e->accept();
        return;
    }
    if (composing() || hasMarkedText()) {
        if (text::compositionKey(e->key())) {
            e->accept(); // the input method finishes its syllable; nothing more
            return;
        }
        text::CaretTextView::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        e->accept();
        // The owner sees exactly what is on screen before it saves.
        if (onText)
            onText(text());
        if (onSubmit)
            onSubmit();
        return;
    case Qt::Key_Escape:
        e->accept();
        if (onEscape)
            onEscape();
        return;
    case Qt::Key_Up:
        if (!onUp || e->modifiers() != Qt::NoModifier)
            break;
        e->accept();
        onUp();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        e->accept();
        if (onTab)
            onTab(e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier));
        return;
    default:
        break;
    }
    text::CaretTextView::keyPressEvent(e);
}

bool CaptureField::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

void CaptureField::insertFromMimeData(const QMimeData *source)
{
    // One line: pasted line breaks become spaces, rich text comes as its plain text.
    if (!source || !source->hasText())
        return;
    ++m_userEdit;
    textCursor().insertText(flattened(source->text()));
    --m_userEdit;
    ensureCursorVisible();
}

void CaptureField::paintEvent(QPaintEvent *e)
{
    text::CaretTextView::paintEvent(e);
    if (!document()->isEmpty() || hasMarkedText())
        return;
    const QTextBlock b = document()->firstBlock();
    if (!b.isValid() || !b.layout() || b.layout()->lineCount() == 0)
        return;
    const QTextLine line = b.layout()->lineAt(0);
    const qreal baseline = b.layout()->position().y() + line.y() + line.ascent();
    QPainter p(viewport());
    p.setFont(font());
    p.setPen(m_style.placeholderColor);
    p.drawText(QPointF(0, baseline), m_style.placeholder);
    p.end();
    QPainter caret(viewport());
    painter().draw(caret);
}

void CaptureField::showEvent(QShowEvent *e)
{
    text::CaretTextView::showEvent(e);
    setInsertionPointColor(T::accent()); // the accent may have changed since
}

QSize CaptureField::sizeHint() const
{
    return QSize(400, m_style.height);
}

QSize CaptureField::minimumSizeHint() const
{
    return QSize(40, m_style.height);
}

} // namespace varno::capture
