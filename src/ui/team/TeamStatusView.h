#pragma once

// The team status pane: who is doing what now, the board of the team's cards and today's
// finished feed, with the settings popover and my row's card picker.
#include "ui/parts/ScreenEnv.h"
#include "ui/team/TeamIntents.h"
#include "ui/team/TeamModel.h"
#include "ui/team/TeamNowPicker.h"
#include "ui/team/TeamSettings.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <tuple>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;
class QTimer;
namespace varno::kit {
class PaintedList;
class Refresh;
struct RowContext;
} // namespace varno::kit
namespace varno::parts {
class OneLine;
}
namespace varno::theme {
class HoverText;
}

namespace varno::teamui {

class TeamDots;
class BoardView;

class TeamStatusView : public QWidget
{
    Q_OBJECT
public:
    TeamStatusView(varno::parts::ScreenEnv env, QWidget *parent = nullptr);
    ~TeamStatusView() override;

    void refreshNow();
    // Opens, switches or closes the card panel for a card of the active team.
    void openDoc(const std::optional<QUuid> &card);
    void toggleSettings();
    void closeSettings();
    void togglePicking();
    void closePicking();
    void setFeedAll(bool all);

    TeamBox box() const { return m_box; }
    QString titleText() const;
    TeamSettings *settings() const { return m_settings; }
    TeamNowPicker *picker() const { return m_picker; }
    // The page is one list that scrolls itself.
    kit::PaintedList *rows() const { return m_rows; }
    QStringList statusKeys() const { return keysOf(false); } // the people's rows, in order
    QStringList feedKeys() const { return keysOf(true); }    // today's feed rows listed, in order
    BoardView *board() const { return m_board; }
    const QList<StatusRow> &statusRows() const { return m_statusRows; }
    QList<FeedRow> feedItems() const; // the feed rows listed, their texts made on asking
    qreal pad() const;
    QWidget *boxWidget() const { return m_boxWidget; }
    QString feedToggleText() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void build();
    void rebuildBox(const std::optional<Team> &team);
    void paintRow(const kit::RowContext &c);
    const StatusRow *statusRow(const QString &key) const;
    QStringList keysOf(bool feed) const;
    void rowClicked(const QString &key);
    void armFreshTimer(const std::optional<Team> &team, bool cardsChanged);

    varno::parts::ScreenEnv m_env;
    Store &m_store;
    varno::UIState &m_ui;
    TeamIntents m_intents;
    TeamFaces m_faces; // resolved once per refresh; the painters read it, never the store
    kit::Refresh *m_refresh;
    QWidget *m_head = nullptr;
    parts::OneLine *m_title = nullptr;
    QLabel *m_desc = nullptr;
    TeamDots *m_dots = nullptr;
    QWidget *m_boxHost = nullptr;
    QVBoxLayout *m_boxLayout = nullptr;
    QPointer<QWidget> m_boxWidget;
    BoardView *m_board = nullptr;
    TeamBox m_box = TeamBox::none;
    QUuid m_boxTeam;
    QString m_boxName;
    QWidget *m_offline = nullptr;
    kit::PaintedList *m_rows = nullptr;
    QLabel *m_nowLabel = nullptr;
    QLabel *m_feedLabel = nullptr;
    QWidget *m_feedToggleRow = nullptr;
    theme::HoverText *m_feedToggle = nullptr;
    QLabel *m_feedEmpty = nullptr;
    QPointer<TeamSettings> m_settings;
    QPointer<TeamNowPicker> m_picker;
    QTimer *m_freshTimer = nullptr;
    QList<StatusRow> m_statusRows;
    QHash<QString, qsizetype> m_statusIndex; // row key to entry
    // Today's finished cards as places in m_snap (a copy of the team shared with the store's,
    // read only as const), made again only when the cards or the day change. A feed row's
    // `data` indexes m_done; its texts are made when it is painted or read.
    Team m_snap;
    bool m_built = false; // m_snap holds the active team's cards
    // Read from every card, again only when the cards change (the counts also when who I am does).
    BoardCounts m_counts;
    std::tuple<std::optional<QUuid>, QString, std::optional<QUuid>> m_countsFor;
    QList<StatusRow> m_memberRows;
    FreshEnd m_freshEnd;
    std::vector<CardPlace> m_done;
    QDate m_doneDay;
    bool m_feedAll = false;
    int m_feedTotal = 0;
    qreal m_avail = 900;
};

// The `team` pane's factory.
QWidget *makeTeamStatusPane(varno::parts::ScreenEnv &env, QWidget *parent);

} // namespace varno::teamui
