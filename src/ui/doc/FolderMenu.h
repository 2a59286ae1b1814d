#pragma once
// The folder menu of a card panel: a heading and one row per folder, opened under the panel's
// folder button through the overlay layer's popover path, so nothing of the panel is drawn over
// it and a click outside closes it by the layer's rule. No taller than the window allows below
// the button; the rest scrolls by the wheel and by the keys (Up, Down, Home, End, Page Up,
// Page Down; Return, Enter or Space choose the selected row).
#include "ui/parts/PopoverChrome.h"

#include <QList>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace varno::doc {

class FolderMenu : public parts::PopoverFrame
{
    Q_OBJECT
public:
    struct Row {
        QString name;   // what a choice passes on
        QString label;  // what the row shows (the name when empty)
        bool suggested = false;
        bool current = false;
        bool check = false;
    };
    FolderMenu(const QString &heading, const QList<Row> &rows, std::function<void(const QString &)> choose,
               QWidget *parent = nullptr);
    ~FolderMenu() override;

    // Opens it with its card at `cardOffset` from `anchor`'s top-left corner and takes the keys;
    // `onClose` is how the layer's rules (an outside click, Escape) close it.
    void open(QWidget *anchor, QPoint cardOffset, std::function<void()> onClose);
    // Hides it, gives the keys back to where they were, and deletes it on a later turn.
    void dismiss();

    QScrollArea *scroller() const { return m_scroll; }
    QAbstractButton *row(const QString &name) const;
    QStringList names() const;
    // The selected row, the one drawn highlighted (empty: none): the keys and the pointer move it.
    QString selected() const;
    int scrollValue() const;
    void setScrollValue(int v);

    static constexpr int kWidth = 220;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void select(int i, bool byKeys = true);
    int pageRows() const;

    QScrollArea *m_scroll = nullptr;
    QList<QAbstractButton *> m_rows;
    QStringList m_names;
    int m_sel = -1;
    QPointer<QWidget> m_returnFocus;
};

} // namespace varno::doc
