#pragma once
// In-place editor of an item's title: wraps over lines but never holds a line break; commits
// when editing ends; Return commits, Escape restores, an empty result restores.
#include "ui/text/Caret.h"
#include "ui/text/LineBoxLayout.h"

#include <functional>
#include <optional>

namespace varno::text {

class TitleEditor : public CaretTextView
{
    Q_OBJECT
public:
    TitleEditor(qreal size, qreal lineHeight, QColor color, QWidget *parent = nullptr);

    // The stored title; while the user edits, a new one waits until editing ends, or, with
    // `mergeWhileEditing`, its change is merged into the open text once no syllable is being
    // composed (what the editor then shows is what it commits).
    void setText(const QString &t);
    void setMergeWhileEditing(bool on) { m_merge = on; }
    QString storedText() const { return m_text; }
    std::function<void(const QString &)> onCommit;
    // A merged change met the person's at the same words: the editor kept the person's title,
    // and this gets the one that did not land.
    std::function<void(const QString &theirs)> onClash;

    qreal lineH() const { return m_lineH; }
    // Text and caret colour (an item that changes state keeps its editor).
    void setColor(const QColor &c);
    QColor color() const { return m_color; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

    // The title as the store keeps it (Text::titleForm): one line, no controls, trimmed.
    static QString normalized(const QString &s);
    // While typed: one line without controls (Text::dropControls), untrimmed.
    QString keptForm(const QString &s) const override;
    // The title being typed goes to the owner now, without waiting for editing to end.
    void flushPendingEdit() override;
    bool ownsEscape() const override { return true; } // it restores the stored title

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void commit();
    void endEditing(); // commits once per editing session
    void applyPending();
    void mergeIn(const QString &theirs);
    void showStored();
    qreal m_size, m_lineH;
    QColor m_color;
    QString m_text;
    QString m_clashed; // the title last handed to onClash
    std::optional<QString> m_pending;
    LineBoxLayout *m_layout;
    bool m_cancelled = false;
    bool m_editing = false; // focused since the last commit
    bool m_merge = false;
};

} // namespace varno::text
