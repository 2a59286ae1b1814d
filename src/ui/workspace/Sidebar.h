#pragma once
// The left column of the main window: the now card, the navigation rows with their counts, one
// section per team and the user's row at the foot.
#include "ui/workspace/WorkspaceControls.h"
#include "ui/workspace/WorkspaceModel.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class QScrollArea;

namespace varno::theme {
class HoverText;
}
namespace varno::kit {
class Refresh;
}

namespace varno::parts {
struct ScreenEnv;
}
namespace varno::workspace {

class NavRow;
class SidebarNowCard;
class ProfileRow;
class ProfileMenu;
class PressArea;

// One team's header (name, member count, fold button) and, while unfolded, its two rows.
class TeamSection final : public QWidget {
    Q_OBJECT
public:
    TeamSection(parts::ScreenEnv &env, const TeamSectionModel &m, QWidget *parent = nullptr);
    void apply(const TeamSectionModel &m);
    const TeamSectionModel &model() const { return m_model; }
    NavRow *statusRow() const { return m_status; }
    NavRow *worksRow() const { return m_works; }
    IconButton *foldButton() const { return m_fold; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void buildHeader();
    void foldRows(bool expanded, bool animated);
    parts::ScreenEnv &m_env;
    TeamSectionModel m_model;
    QVBoxLayout *m_col;
    QWidget *m_header = nullptr;
    theme::HoverText *m_name = nullptr;
    IconButton *m_fold = nullptr;
    QWidget *m_rows;
    NavRow *m_status;
    NavRow *m_works;
};

class Sidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 212;
    explicit Sidebar(parts::ScreenEnv &env, QWidget *parent = nullptr);
    ~Sidebar() override;

    // Recomputes what the sidebar shows now (the widget also does this once per turn after a change).
    void refresh();
    const SidebarModel &model() const { return m_model; }
    NavRow *worksRow() const { return m_worksRow; }
    NavRow *archiveRow() const { return m_archiveRow; }
    IconButton *collapseButton() const { return m_collapse; }
    QList<TeamSection *> sections() const { return m_sections; }
    PressArea *signInHint() const;
    ProfileRow *profileRow() const { return m_profile; }
    ProfileMenu *profileMenu() const;
    SidebarNowCard *nowCard() const { return m_nowCard; }
    QScrollArea *rows() const { return m_middle; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void schedule();
    void applyTeams(const SidebarModel &m);
    void placeMenu();
    void placeAnchors();

    parts::ScreenEnv &m_env;
    SidebarModel m_model;
    bool m_first = true;
    kit::Refresh *m_refresh = nullptr;
    IconButton *m_collapse;
    SidebarNowCard *m_nowCard;
    QScrollArea *m_middle;
    NavRow *m_worksRow;
    NavRow *m_archiveRow;
    QVBoxLayout *m_teams;
    QList<TeamSection *> m_sections;
    QPointer<PressArea> m_signIn;
    ProfileRow *m_profile;
    QPointer<ProfileMenu> m_menu;
};

} // namespace varno::workspace
