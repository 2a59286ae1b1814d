#pragma once
// The memo editor's text view: the memo stays plain text with its line markers, shown as a
// formatted document while typed. Markers are hidden and take no room; boxes, bullets and
// numbers are drawn in a 25-wide gutter; lists continue on Return; numbers renumber.
// Character looks come from a per-block styler (MemoStyle) and block metrics from the line-box
// layout, so styling never becomes an undo step and only changed lines are touched. The editing
// rules live in MemoEditing, the gutter's painting and hit testing in MemoGutter.cpp; this file
// is the view: keys, presses, focus, undo chaining and size.
#include "model/Memo.h"
#include "ui/text/Caret.h"
#include "ui/text/LineBoxLayout.h"
#include "ui/text/MemoStyle.h"

#include <cmath>
#include <QTextCharFormat>
#include <QTextLayout>

class QMenu;

namespace varno::text {

class MemoTextView : public CaretTextView
{
    Q_OBJECT
public:
    explicit MemoTextView(QWidget *parent = nullptr);
    ~MemoTextView() override;

    QString memoID;
    // A widget whose property of this name is the memo's id puts the caret at the memo's end
    // when pressed: the outside-click monitor lets such presses through.
    static constexpr const char *focusEndProperty = "memoFocusEnd";
    QString placeholder() const { return m_placeholder; }
    // Lays the placeholder out at a width; returns its number of lines.
    static int layoutPlaceholder(QTextLayout &tl, qreal width);
    void setPlaceholder(const QString &p);

    // Makes the caret's line of that kind, or plain when it already is.
    void toggleKind(Memo::Kind kind);
    // Re-applies styling to every line (after an outside replacement).
    void restyle();
    // After a programmatic replacement: the badge line and the size.
    void afterReplace();
    // Follow-up of every user edit: shortcut, renumbering, badge, focus kind.
    void afterEdit();
    // The selection the view accepts instead of `proposed` (the caret never enters a marker).
    QTextCursor clamp(const QTextCursor &proposed, int oldPos, int oldAnchor) const;
    qreal heightFor(int w) const;
    int heightForWidth(int w) const override { return int(std::ceil(heightFor(w))); }
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Ticks or unticks a checklist line as a press on its box does (the caret and selection stay).
    void toggleTickOf(const QTextBlock &line);

    // Kind and tick of the caret's line.
    Memo::Marker caretMarker() const;
    // Line geometry: the box of a block's first line, in viewport coordinates.
    QRectF lineBoxOf(const QTextBlock &b) const;
    int badgeBlock() const { return m_badgeBlock; }
    Memo::Progress progress() const { return m_progress; }
    MemoStyler *styler() const { return m_styler; }
    LineBoxLayout *boxLayout() const { return m_layout; }

    // Undo and redo through the view: renumbering stays out of them, and an edit and the
    // renumbering it caused come and go as one step. Invokable, so the Edit menu and the
    // context menu take the same steps as the keys.
    Q_INVOKABLE void undoEdit();
    Q_INVOKABLE void redoEdit();
    // The standard context menu, its Undo and Redo taking the steps above. The caller owns it.
    QMenu *createMemoContextMenu(const QPoint &pos);
    void forgetUndo() override;

    qreal typingSize() const override;
    // A memo holds what the store keeps of one (Text::memoForm).
    QString keptForm(const QString &s) const override;

Q_SIGNALS:
    void edited(); // after afterEdit of a user change

protected:
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void afterComposition() override;

private:
    BlockMetrics metricsFor(const QTextBlock &b) const;
    void renumber();
    void updateBadge();
    void onCursorMoved();
    // The gutter (MemoGutter.cpp).
    QTextBlock tickBoxAt(QPointF viewportPos) const; // the checklist line whose box is there
    void paintMarks(QPainter &p, const QRect &dirty);
    void paintStrike(QPainter &p, const QTextBlock &b) const;
    void installMonitor();
    void updateReaderName();
    void removeMonitor();

    MemoStyler *m_styler;
    LineBoxLayout *m_layout;
    QString m_placeholder;
    QString m_readerName; // the accessible name this view gave itself
    QString m_readerHint; // the accessible description it gave itself (its placeholder)
    int m_badgeBlock = -1;
    Memo::Progress m_progress;
    bool m_inEdit = false;
    bool m_undoing = false;
    bool m_clamping = false;
    bool m_monitor = false;
    int m_prevPos = 0, m_prevAnchor = 0;
    // Renumbering steps as (undo count before, after): Undo and Redo take them together with
    // the step below.
    QList<std::pair<int, int>> m_chained;
};

} // namespace varno::text
