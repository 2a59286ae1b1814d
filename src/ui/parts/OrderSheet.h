#pragma once
// A small card listing named groups with a count each: rows reorder by dragging (live, one
// move per row crossed) or by Alt+Up / Alt+Down, rename on a double click or F2, a new group is added at the bottom, and a
// row's context menu runs the caller's commands. The caller owns the rows and the data.
#include "ui/parts/PopoverChrome.h"

#include <QPointer>
#include <functional>
#include <optional>

namespace varno::text {
class RuledField;
}
namespace varno::theme {
class EditingBlurWatcher;
}
class QVBoxLayout;
class QMimeData;
class QScrollArea;
class QTimer;

namespace varno::parts {

class OrderRowView;
class OneLine;

class OrderSheet : public PopoverFrame
{
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString hint;
        QString addLabel;
        QString placeholder;
    };
    struct Row {
        QString name;
        int count = 0;
        bool operator==(const Row &) const = default;
    };
    struct MenuItem {
        QString title;
        std::function<void()> action;
        bool trash = false; // drawn with the trash icon
    };
    // The mime type of a row drag: only drags that started in this sheet are taken.
    static const QString kMime;

    explicit OrderSheet(Texts texts, QWidget *parent = nullptr);
    ~OrderSheet() override;

    // Reconciles the rows by name; an open editor keeps its text.
    void setRows(const QList<Row> &rows);
    QList<Row> rows() const { return m_rows; }

    // The caller's callbacks.
    std::function<void(const QString &dragged, const QString &target)> move;
    std::function<void()> commit;                                      // reads addText()
    std::function<bool(const QString &from, const QString &to)> rename; // absent: no renames
    std::function<QList<MenuItem>(const QString &name)> menu;
    // The height the card may take where it opens (null: all it wants). Past it the rows
    // scroll; the heading, the divider and the add row stay in view.
    std::function<int()> room;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QScrollArea *rowScroll() const { return m_rowScroll; }
    // Says under the rows why the caller refused a name; an empty text clears it.
    void refuse(const QString &why);
    QString refusal() const;

    // State the caller may reset after its own commit.
    std::optional<QString> dragging() const { return m_dragging; }
    bool adding() const { return m_adding; }
    void setAdding(bool on);
    QString addText() const;
    void setAddText(const QString &t);
    std::optional<QString> renaming() const { return m_renaming; }
    text::RuledField *renameField() const;
    text::RuledField *addField() const;
    QWidget *contextMenu() const { return m_menu; }

    void startRename(const QString &name);
    // Ends the rename of `name`: a refused rename keeps the editor open with its text.
    void commitRename(const QString &name);
    void cancelRename();
    void openMenu(const QString &name, const QPoint &globalPos);
    // The keyboard's reorder: `name` trades places with the row `by` away (one up: -1).
    void moveRow(const QString &name, int by);
    // The keyboard focus to the row `by` away from `name`, scrolled into view.
    void focusRow(const QString &name, int by);
    // The drag of a row, without a real drag (tests): start, cross rows, end.
    void dragStart(const QString &name);
    void dragOver(const std::optional<QString> &row);
    void dragEnd();
    QWidget *rowWidget(const QString &name) const;

protected:
    // Shown, the sheet takes the keyboard (Escape closes it, Tab and the arrows reach the rows);
    // hidden, it hands the keyboard back to where it was.
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    friend class OrderRowView;
    bool ownDrag(const QMimeData *mime, QObject *source) const;
    std::optional<QString> rowAt(const QPoint &pos) const;
    void beginDrag(OrderRowView *row);
    void keepRenameInView();
    void rebuild();
    void buildAddArea();
    void closeMenu();
    // Near the rows' upper or lower edge during a drag the rows scroll at a steady pace, also
    // while the pointer rests there.
    void edgeScroll();

    Texts m_texts;
    QList<Row> m_rows;
    QVBoxLayout *m_rowBox;
    QScrollArea *m_rowScroll;
    OneLine *m_refusal;
    QWidget *m_addArea = nullptr;
    QPointer<text::RuledField> m_addField;
    QString m_addText;
    bool m_adding = false;
    std::optional<QString> m_dragging;
    std::optional<QString> m_over;
    QPoint m_dragAt{-1, -1}; // the drag's pointer, in the sheet
    QTimer *m_edgeTimer = nullptr;
    qint64 m_edgeLast = 0;
    qreal m_edgeCarry = 0;
    std::optional<QString> m_renaming;
    QString m_renameText;
    QPointer<text::RuledField> m_renameField;
    theme::EditingBlurWatcher *m_blur;
    QPointer<QWidget> m_menu;
    QPointer<QWidget> m_returnFocus;
};

} // namespace varno::parts
