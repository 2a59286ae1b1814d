#pragma once
// The full-window layer through which the user signs in, creates a team and hands out its link,
// joins by code, and signs out. It shows itself while the navigation state names a team flow
// and shows one card or sheet at a time.

#include "ui/kit/PlainText.h"
#include "app/Navigation.h"
#include "team/TeamReplies.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class Store;

namespace varno::text {
class RuledField;
}
namespace varno::parts {
class TeamPill;
}

namespace varno::parts {
struct ScreenEnv;
}
namespace varno {
class UIState;
namespace team {
class TeamSync;
}
} // namespace varno

namespace varno::account {

class Paper;
class EscapeCatcher;

class TeamFlowOverlay : public QWidget {
    Q_OBJECT
public:
    TeamFlowOverlay(parts::ScreenEnv &env, QWidget *parent);

    // The tour's invitation path, handed the text as typed; unset: the overlay's own join.
    std::function<void(const QString &)> onInvite;
    // Told when the invite link of a new team was copied.
    std::function<void(const QUuid &)> onInviteCopied;

    void close();
    Paper *card() const { return m_card; }
    bool checking() const { return m_checking; }
    // The outside-click rule (a click on the dim).
    void dimClicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    bool event(QEvent *e) override;

private:
    struct Invite {
        QString typed;
        QString code;
        team::InvitePreview preview;
    };

    void flowChanged();
    void render();
    void place();
    void resetViewState();
    void runGate();

    QWidget *createCard();
    QWidget *codeCard();
    QWidget *confirmCard();
    QWidget *shareCard();
    QWidget *sheetFor(TeamFlow::Kind kind);
    QWidget *inviteJoinSheet();
    void answers(QVBoxLayout *col, const QString &no, const QString &yes, bool yesOn,
                 std::function<void()> noAction, std::function<void()> yesAction, parts::TeamPill **pill = nullptr);

    void create();
    void submitCode();
    void joinInvite(const QString &code);
    // Whether the team waiting to be joined is `id` (as its cards name it).
    bool pendingTeamIs(const QString &id) const;
    kit::PlainText::Sentence emailTitle() const; // a team's long name gives way to the verb

    Store &m_store;
    UIState &m_ui;
    QPointer<team::TeamSync> m_team;

    std::optional<TeamFlow> m_shown; // the flow the content was built for
    Paper *m_card = nullptr;
    QWidget *m_content = nullptr;

    // View state, dropped when the overlay closes.
    QString m_teamName;
    QString m_code;
    bool m_codeError = false;
    bool m_createFailed = false;
    bool m_checking = false;
    bool m_joining = false;
    bool m_joinFailed = false;
    bool m_retired = false; // closed as a layer of the window's overlay: the next opening is a new one
    std::optional<Invite> m_invite;
    int m_openGen = 0; // bumped on every close: replies for an earlier opening are dropped
    int m_gateGen = 0;
    int m_renderGen = 0; // bumped on every render: a render put off for a held press runs only if none came since

    text::RuledField *m_nameField = nullptr;
    parts::TeamPill *m_createPill = nullptr;
    QWidget *m_createError = nullptr;
    QPointer<QWidget> m_createLimit; // says the name's limit once the name reaches it
    text::RuledField *m_codeField = nullptr;
    parts::TeamPill *m_codePill = nullptr;
    QWidget *m_codeErrorLine = nullptr;
};

// The overlay for the workspace's team-flow layer.
TeamFlowOverlay *makeTeamFlowOverlay(parts::ScreenEnv &env, QWidget *parent);

} // namespace varno::account

namespace varno {
using account::makeTeamFlowOverlay;
}
