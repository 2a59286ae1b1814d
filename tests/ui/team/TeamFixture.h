#pragma once
// A store holding one team, built for the team screen tests.
#include "model/Clock.h"
#include "store/Store.h"

#include <QTemporaryDir>

class FixedClock final : public Clock
{
public:
    explicit FixedClock(QDateTime t) : at(std::move(t)) {}
    QDateTime currentTime() const override { return at; }
    QDateTime at;
};

inline TeamCard teamCard(const QString &text, const QDateTime &created = QDateTime::currentDateTime().addDays(-1))
{
    TeamCard c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.createdAt = created;
    return c;
}

inline TeamMember member(const QString &name)
{
    TeamMember m;
    m.id = QUuid::createUuid();
    m.name = name;
    return m;
}

struct TeamStore {
    TeamStore() : store(options()) {}
    StoreOptions options()
    {
        StoreOptions o;
        o.folder = dir.path();
        o.saveDelay = 3600;
        return o;
    }
    // Makes `t` the only team and the active one; my name is `me`.
    void setTeam(const Team &t, const QString &me = QStringLiteral("민지"))
    {
        AppState s = store.s();
        s.userName = me;
        s.onboarded = true;
        s.teams = {t};
        s.activeTeamID = t.id;
        s.teamEnabled = true;
        store.setS(s);
    }
    Team team() const { return *store.activeTeam(); }
    QTemporaryDir dir;
    Store store;
};
