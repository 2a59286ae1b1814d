#pragma once
// The memo block that panels embed: the text view bound to a memo, an optional progress header,
// a filler that focuses the memo when clicked; and the floating format pill.
#include "model/Memo.h"
#include "ui/text/MemoTextView.h"

#include <QBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace varno::text {

// Hosts one MemoTextView, feeds it the memo and reports every user change. Text from outside
// never replaces the view's while it is being edited: its change is merged into the open text
// (after the composition, while one is under way).
class MemoEditor : public QObject
{
    Q_OBJECT
public:
    MemoEditor(QString id, QString placeholder, QWidget *parent);
    MemoTextView *view() const { return m_view; }

    void setText(const QString &t);     // from the owner
    QString text() const;
    std::function<void(const QString &)> onChange;
    // An outside change met the person's own at the same words: the editor kept the person's,
    // and this gets the outside text that did not land.
    std::function<void(const QString &theirs)> onClash;
    // What the owner's store holds for this memo now (none: unknown). A key typed before a
    // change from elsewhere reached the editor is reported over that change, merged, never in
    // its place.
    std::function<std::optional<QString>()> stored;
    // A memo others edit at the same time (a team's): after one clash while the person is at it,
    // the next is not fought over; the store keeps the other text and the person's words go in
    // by the merge when they leave the memo.
    bool holdAfterClash = false;
    // While the person's words are held so, the owner keeps them on disk elsewhere: this gets the
    // whole text as the hold begins and after every key; onHoldEnded when the person left the
    // memo and the words went in by the merge.
    std::function<void(const QString &mine)> onHeld;
    std::function<void()> onHoldEnded;
    bool held() const { return m_held; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void applyPending();
    void mergeIn(const QString &base, const QString &theirs);
    void clashed(const QString &theirs);
    // Whether the change from `base` to `theirs` takes away or rewrites words the person typed
    // while at the memo.
    bool touchesMine(const QString &base, const QString &theirs) const;
    void noteTyped(const QString &before, const QString &after);
    // The stretch of the text the person typed in since the memo took the keyboard; empty
    // (from > to) when they have typed nothing.
    qsizetype m_mineFrom = 0, m_mineTo = -1;
    MemoTextView *m_view;
    std::optional<QString> m_pending; // an outside change waiting for a composition
    QString m_pendingBase;            // the text that change was made on
    QString m_lastReported;
    QString m_clashed; // the outside text last handed to onClash
    bool m_told = false; // a clash kept the person's words since they came to the memo
    bool m_held = false; // another came after it: the person's words wait for them to leave
};

// A memo with its progress header and the clickable space below it.
class MemoArea : public QWidget
{
    Q_OBJECT
public:
    MemoArea(const QString &id, const QString &placeholder, qreal minHeight = 0, QWidget *parent = nullptr);
    MemoEditor *editor() const { return m_editor; }
    void setText(const QString &t);
    void setPlaceholder(const QString &p) { m_editor->view()->setPlaceholder(p); }
    std::function<void(const QString &)> onChange;
    // Whether the header shows, and what it says ("1 / 2").
    bool headerShown() const;
    QString headerText() const;

protected:
    void mousePressEvent(QMouseEvent *e) override;

private:
    void refreshHeader();
    void exposeChecklist();
    QString m_id;
    MemoEditor *m_editor;
    QWidget *m_header;
    QLabel *m_count;
};

// A rounded, bordered, shadowed container at its ideal size.
class FloatPill : public QWidget
{
    Q_OBJECT
public:
    explicit FloatPill(QWidget *parent = nullptr);
    QHBoxLayout *row() const { return m_row; }
    QRectF pillRect() const; // the pill inside the shadow margins

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QHBoxLayout *m_row;
};

class MemoToolButton : public QWidget
{
    Q_OBJECT
public:
    using Label = std::function<void(QPainter &, const QRectF &, const QColor &)>;
    MemoToolButton(Label label, std::function<void()> action, QWidget *parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    Label m_label;
    std::function<void()> m_action;
    bool m_on = false, m_hover = false, m_pressed = false;
    qreal m_onT = 0; // animated 0..1
};

// The format pill: checklist, bullet, numbered, headings 1–3 for the memo being edited.
class MemoToolPill : public FloatPill
{
    Q_OBJECT
public:
    explicit MemoToolPill(QWidget *parent = nullptr);
    MemoToolButton *button(Memo::Kind k) const;

private:
    void refresh();
    QList<std::pair<Memo::Kind, MemoToolButton *>> m_buttons;
};

} // namespace varno::text
