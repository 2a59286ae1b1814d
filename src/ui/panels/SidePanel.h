#pragma once
// The side panel with the review of cards left untouched for a week: keep one for another
// week, or put it in the trash. The now item's card is never offered: it is being worked on.
#include "store/Store.h"
#include "ui/kit/PlainText.h"
#include "ui/parts/ScreenEnv.h"

#include <QPointer>
#include <QWidget>

namespace varno::kit {
class PaintedList;
class Refresh;
struct RowContext;
} // namespace varno::kit

namespace varno::panels {

// The review's rows: the store's stale cards without the now item's card.
QList<Store::StaleCard> reviewRows(const Store &store);
// "folder · age" and " · 메모 있음" when the memo has anything visible.
QString reviewMeta(const QString &folder, const Card &card, const QDateTime &now);
// The same, the folder's name the part a narrow line cuts.
kit::PlainText::NamedLine reviewMetaLine(const QString &folder, const Card &card, const QDateTime &now);

class SidePanelView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int panelWidth = 336;

    SidePanelView(parts::ScreenEnv env, QWidget *parent = nullptr);
    ~SidePanelView() override;
    // As tall as the area it is laid in.
    QSize sizeHint() const override { return QSize(panelWidth, 100000); }

    kit::PaintedList *list() const { return m_list; }
    QList<Store::StaleCard> rows() const { return m_rows; }
    bool showsEmptyLine() const { return m_rows.isEmpty(); }
    // The row's buttons in viewport coordinates (tests press them there).
    QRect keepRect(const QUuid &id) const;
    // A row's meta line as it shows, cut to its room.
    QString metaShown(const QUuid &id) const;
    QRect trashRect(const QUuid &id) const;
    void refreshNow();

    // The column's shadow, left of it (while the panel lies in an overlay layer and shows).
    QWidget *shadow() const { return m_shadow; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void moveEvent(QMoveEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void placeShadow();
    void refresh();
    void paintRow(const kit::RowContext &c);
    int titleHeight(const QString &text) const;
    QRect buttonRect(int index, bool trash) const;
    QRectF metaRect(int index) const;
    QString metaShown(const Store::StaleCard &row, const QDateTime &now) const;

    parts::ScreenEnv m_env;
    QWidget *m_heading;
    QWidget *m_close;
    kit::PaintedList *m_list;
    QWidget *m_foot;
    kit::Refresh *m_refresh;
    QList<Store::StaleCard> m_rows;
    QHash<QString, int> m_heights; // title text and width to height
    QPoint m_mouse{-1, -1};
    bool m_pressActs = false; // the list's last press may act (one press per gesture)
    QPointer<QWidget> m_shadow;
    QPointer<QObject> m_fade; // the fade's opacity effect the shadow follows
    bool m_placingShadow = false;
};

QWidget *makeSidePanel(parts::ScreenEnv &env, QWidget *parent);

} // namespace varno::panels
