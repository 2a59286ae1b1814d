#pragma once
// The archive pane: a search over finished entries and trashed cards, the done tab by day and
// the trash tab, each one painted list, and the finished entry's document panel beside it.
// Each refresh reads the store once into an `ArchiveValue`; the row painter, the hit tests and
// the panel read only that value, and every write goes through `ArchiveIntents`.
#include "ui/panels/ArchiveIntents.h"
#include "ui/panels/ArchiveModel.h"
#include "ui/parts/ScreenEnv.h"

#include <QVariantAnimation>
#include <QWidget>

namespace varno::kit {
class PaintedList;
class Refresh;
struct RowContext;
} // namespace varno::kit
namespace varno::text {
class RuledField;
}
namespace varno::theme {
class HoverText;
}

namespace varno::doc {
class DocHost;
}

namespace varno::panels {

using doc::DocHost;

class ArchiveView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int doneRowH = 42;
    static constexpr int trashRowH = 44;

    ArchiveView(parts::ScreenEnv env, QWidget *parent = nullptr);
    ~ArchiveView() override;

    kit::PaintedList *list() const { return m_list; }
    text::RuledField *searchField() const { return m_search; }
    QWidget *clearButton() const;
    // The texts of the tabs and of the empty line, as shown (tests).
    QString tabText(const QString &key) const;
    QString emptyText() const { return m_value.emptyText; }
    QStringList sectionLabels() const;
    void refreshNow();
    QWidget *panel() const;
    int panelTargetWidth() const;
    const DoneIndex &index() const { return m_index; }
    // The two buttons of a trash row, in viewport coordinates.
    QRect restoreRect(const QUuid &id) const;
    QRect discardRect(const QUuid &id) const;
    // Where a finished entry's title is drawn (viewport coordinates), and the meta shown beside it.
    QRectF doneTitleRect(const QUuid &id, QString *folder = nullptr, bool *memo = nullptr) const;

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // A finished entry's row laid out in its rectangle.
    struct DoneRowParts {
        QRectF time, title, memoRect, folderRect, arrow;
        QString folder; // as shown: cut, or empty when left out
        bool memo = false;
    };
    DoneRowParts doneParts(const HistoryItem &h, const QRectF &wash) const;
    void refresh();
    void paintRow(const kit::RowContext &c);
    void clickAt(const QPoint &pos);
    void layoutNow();
    void syncPanel();
    QRect buttonRect(int index, bool discard) const;

    parts::ScreenEnv m_env;
    QWidget *m_header;
    text::RuledField *m_search;
    theme::HoverText *m_clear;
    QWidget *m_tabs;
    kit::PaintedList *m_list;
    kit::Refresh *m_refresh;
    DoneIndex m_index;
    QList<Card> m_trash; // shares the store's list, so the value's pointers stay valid
    ArchiveValue m_value;
    QString m_shownList; // the tab and the search the rows were last made for
    ArchiveIntents m_intents;
    QPoint m_mouse{-1, -1};
    bool m_pressActs = false; // the list's last press may act (one press per gesture)
    DocHost *m_doc; // the chosen entry's panel beside the list
};

QWidget *makeArchivePane(parts::ScreenEnv &env, QWidget *parent);

} // namespace varno::panels
