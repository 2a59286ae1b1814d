#pragma once

// The team status pane: who is doing what now, the board of the team's cards and today's
// finished feed, with the settings popover and my row's card picker.
#include "ui/parts/ScreenEnv.h"
#include "ui/team/TeamModel.h"
#include "ui/team/TeamNowPicker.h"
#include "ui/team/TeamSettings.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;
class QTimer;
namespace kit {
class PaintedList;
class Refresh;
struct RowContext;
} // namespace kit
namespace parts {
class OneLine;
}
namespace theme {
class HoverText;
}

namespace teamui {

class TeamDots;
class BoardView;

class TeamStatusView : public QWidget
{
    Q_OBJECT
public:
    TeamStatusView(varno::ScreenEnv env, QWidget *parent = nullptr);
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
    kit::PaintedList *rows() const { return m_rows; }
    kit::PaintedList *feed() const { return m_feed; }
    BoardView *board() const { return m_board; }
    const QList<StatusRow> &statusRows() const { return m_statusRows; }
    const QList<FeedRow> &feedItems() const { return m_feedItems; }
    qreal pad() const;
    QWidget *boxWidget() const { return m_boxWidget; }
    QString feedToggleText() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void build();
    void rebuildBox(const std::optional<Team> &team, int doneToday);
    void paintStatusRow(const kit::RowContext &c);
    void paintFeedRow(const kit::RowContext &c);
    void rowClicked(const QString &key);
    void armFreshTimer(const std::optional<Team> &team);

    varno::ScreenEnv m_env;
    Store &m_store;
    varno::UIState &m_ui;
    kit::Refresh *m_refresh;
    QScrollArea *m_scroll = nullptr;
    QHBoxLayout *m_page = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_layout = nullptr;
    parts::OneLine *m_title = nullptr;
    QLabel *m_desc = nullptr;
    TeamDots *m_dots = nullptr;
    QWidget *m_boxHost = nullptr;
    QVBoxLayout *m_boxLayout = nullptr;
    QPointer<QWidget> m_boxWidget;
    BoardView *m_board = nullptr;
    TeamBox m_box = TeamBox::none;
    QUuid m_boxTeam;
    kit::PaintedList *m_rows = nullptr;
    QLabel *m_feedLabel = nullptr;
    kit::PaintedList *m_feed = nullptr;
    QWidget *m_feedToggleRow = nullptr;
    theme::HoverText *m_feedToggle = nullptr;
    QLabel *m_feedEmpty = nullptr;
    QPointer<TeamSettings> m_settings;
    QPointer<TeamNowPicker> m_picker;
    QTimer *m_freshTimer = nullptr;
    QList<StatusRow> m_statusRows;
    QList<FeedRow> m_feedItems;
    bool m_feedAll = false;
    int m_feedTotal = 0;
    qreal m_avail = 900;
};

// The `team` pane's factory.
QWidget *makeTeamStatusPane(varno::ScreenEnv &env, QWidget *parent);

} // namespace teamui
