#pragma once
// The caret drawn by every text surface in place of the toolkit's: a 1.5-wide bar whose height
// follows the font size (not the line height), standing on the baseline, blinking every 0.53 s
// and held solid while the user types or moves it.
#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QTextBlock>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QTextEdit>
#include <functional>
#include <optional>
#include <QTimer>

#include "model/TextMerge.h"

class QLineEdit;
class QTextDocument;

namespace varno::text {

// The document's text exactly as held: no-break spaces and line separators stay what they are,
// and each break between blocks is one line feed.
QString documentText(const QTextDocument *doc);
// `s` as a document holds it once inserted: CR LF, CR and the paragraph separator each become a
// line feed, so outside text compares equal to documentText of the same text.
QString asDocumentText(const QString &s);
// True while an input method composes in `w` (a caret text view or a ruled field), or a key
// arrives in the same turn that finished a composition.
bool isComposing(const QWidget *w);
// Keys an input method may forward to finish or abandon a syllable (Tab, Return, Escape): while
// composing they never submit, cancel or move focus.
bool compositionKey(int key);

// The bar for an insertion point at x on a baseline, for text of a size in points.
QRectF caretGeometry(qreal x, qreal baseline, qreal size);

class CaretPainter : public QObject
{
    Q_OBJECT
public:
    static constexpr int blinkMs = 530;

    // `target` is invalidated on blink; `locate` returns (x, baseline, size) or nothing.
    struct Spot {
        qreal x = 0, baseline = 0, size = 13;
        bool valid = false;
    };
    CaretPainter(QWidget *target, std::function<bool()> active, std::function<Spot()> locate);

    QColor color{0x14, 0x13, 0x0F};
    bool on() const { return m_on; }
    bool blinking() const { return m_timer.isActive(); }

    void poke();
    void stop();
    std::optional<QRectF> rect() const;
    void draw(QPainter &p, QPointF offset = {});

private:
    void tick();
    void invalidate(const QRectF &r);
    QWidget *m_target;
    std::function<bool()> m_active;
    std::function<Spot()> m_locate;
    QTimer m_timer;
    bool m_on = true;
    QRectF m_last;
};

// Base of every multi-line editor: a plain-text QTextEdit on a LineBoxLayout document that
// hides the toolkit caret and shows ours, and knows about input-method composition.
// A syllable an editor committed itself while the input method still held it: an engine that
// commits what it holds when it is reset (the Hangul one does, a moment later) sends it again,
// and that copy is dropped on arrival.
class ImeResend {
public:
    void expect(const QString &committed)
    {
        m_text = committed;
        m_age.start();
    }
    // Whether `e` is that resend, to be dropped; any other event that carries text ends the wait.
    bool drops(const QInputMethodEvent *e, bool composing);

private:
    QString m_text;
    QElapsedTimer m_age;
};

class CaretTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit CaretTextView(QWidget *parent = nullptr);

    CaretPainter &painter() { return *m_painter; }
    void setInsertionPointColor(const QColor &c);
    QColor insertionPointColor() const { return m_painter->color; }

    // Text an input method is composing at the caret (empty when none).
    QString markedText() const;
    bool hasMarkedText() const { return !markedText().isEmpty(); }
    // Commits the composition as typed text (for commands that rewrite the line) and has the
    // input method start afresh.
    void unmarkText();
    // Hands text still held back to the owner (the composition here); called at quit through
    // PendingEdits, while editing goes on.
    virtual void flushPendingEdit() { unmarkText(); }
    // Whether Escape does something here (inside a popover it otherwise closes the popover).
    virtual bool ownsEscape() const { return false; }

    // What this editor holds of text typed, pasted or dropped into it: the form its owner's
    // store keeps (the text as it is, here). Whatever reaches the document is held in this form,
    // so the editor never shows characters its owner would drop.
    virtual QString keptForm(const QString &s) const { return s; }

    // Replaces the whole text as a programmatic change and forgets its undo history.
    void setPlainTextQuietly(const QString &s);
    // Replaces `removed` characters at `at` the same way; the caret and selection keep their
    // place in the text around it.
    void replaceQuietly(int at, int removed, const QString &inserted);
    // A merge's edits, the last first; the caret stays after the person's own words (their next
    // word follows them). Text arriving right at a caret after whitespace goes after it with a
    // space (a line break, where it is a line of its own) of its own before it, so the text may
    // come out longer than the merge's by that separator.
    void mergeQuietly(const QList<TextEdit> &edits);
    virtual void forgetUndo();

    // Where the caret is drawn (x, baseline, size), in viewport coordinates.
    CaretPainter::Spot caretSpot() const;
    bool caretActive() const;
    // Composing now, or a key arrives in the same turn that finished a composition.
    bool composing() const { return m_composing || m_justCommitted || hasMarkedText(); }
    // The view holds its window's keyboard focus. Unlike hasFocus() this survives the window
    // going inactive (another application in front) and a popup menu taking the keys.
    bool firstResponder() const { return isVisible() && window()->focusWidget() == this; }
    // Size of text typed at the caret, in points (the view's own styling decides).
    virtual qreal typingSize() const;
    // True while the change being reported comes from the user typing, composing or pasting
    // (not from undo, redo or a programmatic replacement): follow-up edits run only then.
    bool userEditing() const { return m_userEdit > 0; }

Q_SIGNALS:
    // True when a composition starts; false once it and the keys right after it are over.
    void compositionChanged(bool composing);

protected:
    // Text in `font` and `color` straight on the parent's background, without scroll bars.
    void setBareLook(const QFont &font, const QColor &color);

    void paintEvent(QPaintEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    bool event(QEvent *e) override;
    void changeEvent(QEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;
    // Called after the base handled an input-method event; restylers re-apply the block.
    virtual void afterComposition() {}

    // Marks the keystroke being handled as the user's own edit.
    struct EditScope {
        int &n;
        explicit EditScope(int &c) : n(c) { ++n; }
        ~EditScope() { --n; }
    };
    QTextBlock caretBlock() const { return textCursor().block(); }
    bool m_composing = false;
    int m_userEdit = 0; // >0 while a keystroke, a composition or a paste is being applied
    bool m_programmatic = false; // inside setPlainTextQuietly
    bool m_justCommitted = false;

private:
    // Brings an edit that reached the document past the paste and input paths (an assistive
    // tool's insert) to keptForm, as part of the same undo step.
    void keepForm();
    // Replaces a stretch as a programmatic change; the caret and selection keep their place in
    // the text around it. `joinUndo`: part of the last undo step, else outside the history.
    void replaceRange(int at, int removed, const QString &inserted, bool joinUndo);

    CaretPainter *m_painter;
    ImeResend m_resend; // of what unmarkText() committed
};

} // namespace varno::text
