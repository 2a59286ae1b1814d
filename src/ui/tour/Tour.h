#pragma once
// The guided tour's observable state. Transitions live in TourController; this object only
// holds what every tour view reads, plus the two values derived from it.

#include "app/Ports.h"
#include "model/TourParse.h"
#include "team/TeamReplies.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace varno::tour {

using TourStep = TourPort::Step;
using TourMode = TourPort::Mode;

QString tourModeName(TourMode mode); // "personal", "invited", "joined", "creator"

class Tour final : public QObject {
    Q_OBJECT
public:
    enum class Target { title, memo, works, team, teamworks };

    struct Tip {
        Target target = Target::title;
        QString title;
        QString body;
        std::optional<QString> btn;
        bool compact = false;
        bool click = false;
        bool operator==(const Tip &) const = default;
    };

    struct Saved {
        QString title;
        std::optional<QString> folder;
        bool isNew = false;
        bool team = false;
        bool operator==(const Saved &) const = default;
    };

    struct Suggest {
        std::optional<QUuid> id;
        QString text;
        QString folder;
        bool operator==(const Suggest &) const = default;
    };

    struct Progress {
        int total = 0;
        int on = 0;
        bool operator==(const Progress &) const = default;
    };

    explicit Tour(QObject *parent = nullptr);

    static const QList<Tip> &tips(TourMode mode);
    static QString targetName(Target target);

    // The tip showing at appTips, none past the end of the mode's table or at any other step.
    std::optional<Tip> currentTip() const;
    Progress progress() const;

#define VARNO_TOUR_FIELD(Type, name, setter, init)                                                              \
public:                                                                                                        \
    const Type &name() const { return m_##name; }                                                              \
    void setter(Type value)                                                                                    \
    {                                                                                                          \
        m_##name = std::move(value);                                                                           \
        Q_EMIT changed();                                                                                      \
    }                                                                                                          \
                                                                                                               \
private:                                                                                                       \
    Type m_##name = init;

    // Every assignment announces, as the renders coalesce anyway.
    VARNO_TOUR_FIELD(bool, active, setActive, false)
    VARNO_TOUR_FIELD(TourMode, mode, setMode, TourMode::personal)
    VARNO_TOUR_FIELD(TourStep, step, setStep, TourStep::welcome)
    VARNO_TOUR_FIELD(TourStep, prev, setPrev, TourStep::keys)
    VARNO_TOUR_FIELD(int, tip, setTip, 0)
    VARNO_TOUR_FIELD(bool, copied, setCopied, false)
    VARNO_TOUR_FIELD(bool, mateIn, setMateIn, false)
    VARNO_TOUR_FIELD(bool, meFlash, setMeFlash, false)
    VARNO_TOUR_FIELD(bool, toast, setToast, false)
    VARNO_TOUR_FIELD(bool, codeEntry, setCodeEntry, false)
    VARNO_TOUR_FIELD(bool, codeError, setCodeError, false)
    VARNO_TOUR_FIELD(std::optional<Saved>, last, setLast, std::nullopt)
    // The team the last saved line went to, whatever the tour's mode: a personal tour's chip may
    // name one of the person's teams.
    VARNO_TOUR_FIELD(std::optional<QString>, savedTeam, setSavedTeam, std::nullopt)
    // The folder name the last save at the folder step asked for and the store refused (a name
    // it keeps for itself); the step says why.
    VARNO_TOUR_FIELD(std::optional<QString>, refused, setRefused, std::nullopt)
    VARNO_TOUR_FIELD(std::optional<Suggest>, suggest, setSuggest, std::nullopt)
    VARNO_TOUR_FIELD(std::optional<QUuid>, teamID, setTeamID, std::nullopt)
    VARNO_TOUR_FIELD(std::optional<team::InvitePreview>, invitePreview, setInvitePreview, std::nullopt)
#undef VARNO_TOUR_FIELD

public:
    // Not published: the team-mate's display name on the tour's team screens.
    QString mate = QStringLiteral("한결");

    // Handed in by other screens; the controller installs all six.
    std::function<void(const QString &)> onInvite = [](const QString &) {};
    std::function<void(const QUuid &)> onTeamCreated = [](const QUuid &) {};
    std::function<void(const QUuid &)> onInviteCopied = [](const QUuid &) {};
    std::function<void()> onReplay = [] {};
    std::function<void()> onNextTip = [] {};
    std::function<void()> onFinish = [] {};

Q_SIGNALS:
    void changed();
};

} // namespace varno::tour
