#pragma once
// The sheets that take a user into a team or out of the backend: the two join sheets, the
// invite sheet of a new team and the logout sheet.

#include "ui/account/SheetKit.h"
#include "ui/kit/ItemAct.h"

#include "team/TeamReplies.h"
#include "team/TeamSync.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace varno {
class UIState;
namespace team {
class TeamSync;
}
} // namespace varno

namespace varno::account {

class JoinLoginSheet : public Paper {
    Q_OBJECT
public:
    JoinLoginSheet(const std::optional<team::InvitePreview> &preview, const QString &teamName,
                   std::function<void()> email, std::function<void()> later, QWidget *parent = nullptr);
};

struct JoinConfirm {
    QString email;
    std::optional<QString> inviter;
    QString teamName;
    QString desc;
    std::optional<QString> error;
    bool busy = false;
};

class JoinConfirmSheet : public Paper {
    Q_OBJECT
public:
    // `join` joins the invitation the sheet was made for (its code).
    JoinConfirmSheet(const JoinConfirm &value, std::function<void()> decline, kit::ItemAct join,
                     QWidget *parent = nullptr);
    void set(const JoinConfirm &value);

private:
    LineText *m_account;
    LineText *m_inviter;
    QWidget *m_inviterGap;
    LineText *m_team;
    QWidget *m_descGap;
    Para *m_desc;
    QWidget *m_errorGap;
    Para *m_error;
    Pill *m_join;
    bool m_busy = false;
};

class InviteTeamSheet : public Paper {
    Q_OBJECT
public:
    InviteTeamSheet(const QString &teamName, QString link, std::function<void()> later,
                    std::function<void()> copy, QWidget *parent = nullptr);
    bool copied() const { return m_copied; }

private:
    void copyLink();
    QString m_link;
    bool m_copied = false;
    theme::HoverText *m_small;
};

class LogoutSheet : public Paper {
    Q_OBJECT
public:
    // `ui` is what the sign-out closes and navigates; `close` is "취소".
    LogoutSheet(team::TeamSync &team, std::function<team::TeamSync::Ui()> ui, std::function<void()> close,
                QWidget *parent = nullptr);
    bool working() const { return m_working; }
    bool failed() const { return m_failed; }
    // Return performs the pill.
    void pressDefault();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void refresh();
    void run(bool send);
    QPointer<team::TeamSync> m_team;
    std::function<team::TeamSync::Ui()> m_ui;
    LineText *m_status;
    QWidget *m_statusGap;
    theme::HoverText *m_cancel;
    theme::HoverText *m_discard;
    Pill *m_pill;
    bool m_working = false;
    bool m_failed = false;
};

} // namespace varno::account
