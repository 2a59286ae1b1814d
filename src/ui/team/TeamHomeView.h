#pragma once

// The team home: the active team's open cards by folder under a strip of folder chips, the
// people of the team, empty states, the finished section and the folder order sheet.
#include "ui/parts/OrderSheet.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/team/TeamIntents.h"
#include "ui/team/TeamModel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;
namespace varno::kit {
class PaintedList;
class Refresh;
struct PaintedRow;
struct RowContext;
} // namespace varno::kit
namespace varno::parts {
class DotsH;
class SegChip;
} // namespace varno::parts

namespace varno::teamui {

class ClusterView;

class TeamHomeView : public QWidget
{
    Q_OBJECT
public:
    TeamHomeView(varno::parts::ScreenEnv env, QWidget *parent = nullptr);
    ~TeamHomeView() override;
    void refreshNow();

    // What the pane shows, for tests and shots. The page is one list that scrolls itself.
    kit::PaintedList *list() const { return m_list; }
    QStringList openKeys() const; // the folder headers and open cards, in order
    QStringList doneKeys() const; // the finished cards listed, in order
    QStringList chipTexts() const;
    void chooseChip(const std::optional<QString> &folder);
    bool clusterShown() const;
    QString clusterHelp() const;
    QString emptyText() const; // the whole-list or folder empty state's title, or ""
    QString tallyText() const;
    QString doneHeaderText() const;
    void toggleDone();
    void toggleSheet();
    parts::OrderSheet *sheet() const { return m_sheet; }
    qreal pad() const;
    void clickRow(const QString &key);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void build();
    void rebuildChips(const Team &team, const std::optional<QString> &seg);
    void rebuildEmpty(const Team &team, const std::optional<QString> &seg, const std::vector<int> &groups);
    std::vector<kit::PaintedRow> buildRows(const std::vector<int> &groups);
    void paintRow(const kit::RowContext &c);
    QString doneMeta(CardPlace place) const;
    void openSheet();
    void closeSheet();

    varno::parts::ScreenEnv m_env;
    Store &m_store;
    varno::UIState &m_ui;
    TeamIntents m_intents;
    TeamFaces m_faces; // resolved once per refresh; the painters read it, never the store
    kit::Refresh *m_refresh;
    QWidget *m_top = nullptr;
    QWidget *m_track = nullptr;
    QHBoxLayout *m_chips = nullptr;
    parts::DotsH *m_dots = nullptr;
    ClusterView *m_cluster = nullptr;
    kit::PaintedList *m_list = nullptr;
    QWidget *m_emptyHost = nullptr;
    QVBoxLayout *m_emptyLayout = nullptr;
    QString m_emptyKey;
    QString m_emptyTitle;
    bool m_emptyShown = false;
    bool m_doneShown = false;
    bool m_hasTeam = false;
    QLabel *m_tally = nullptr;
    QWidget *m_doneHeader = nullptr;
    QWidget *m_offline = nullptr;
    QPointer<parts::OrderSheet> m_sheet;
    QTimer *m_freshTimer = nullptr;
    QStringList m_chipKey;
    // The team the rows were built from, read only as const (a copy shared with the store's,
    // never detached): the rows' `data` index its cards through m_places.
    Team m_snap;
    FreshEnd m_freshEnd;
    std::vector<CardPlace> m_places; // open and finished cards listed, by row `data`
    std::vector<int> m_live;         // open cards per folder of m_snap, for the headers
    // What the rows were built from; a refresh that changes none of it keeps the rows.
    struct Shape {
        bool built = false;
        std::optional<QString> seg;
        bool doneOpen = false, doneShown = false, emptyShown = false;
        QString emptyKey;
        bool offline = false;
        bool operator==(const Shape &) const = default;
    } m_shape;
    std::optional<QString> m_seg;
    QUuid m_team;
    qreal m_avail = 0;
};

QWidget *makeTeamHomePane(varno::parts::ScreenEnv &env, QWidget *parent);

} // namespace varno::teamui
