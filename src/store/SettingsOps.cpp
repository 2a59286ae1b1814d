// Settings and flags the screens change. Each is one named write, so a screen never copies
// the whole state to change one field, and a write that changes nothing publishes nothing.

#include "model/Text.h"
#include "store/Store.h"

namespace {

template <typename T, typename V>
bool setField(Store &store, T AppState::*field, const V &value)
{
    if (store.s().*field == value)
        return false;
    AppState w = store.s();
    w.*field = value;
    store.setS(std::move(w));
    return true;
}

} // namespace

void Store::chooseAccent(const QString &hex)
{
    setField(*this, &AppState::accent, hex);
}

void Store::setWatcherEnabled(bool on)
{
    setField(*this, &AppState::watcherEnabled, on);
}

void Store::setRemindAfterMinutes(qint64 minutes)
{
    setField(*this, &AppState::remindAfterMinutes, std::optional<qint64>(minutes));
}

void Store::setUpdateNoticeEnabled(bool on)
{
    setField(*this, &AppState::updateNoticeEnabled, on);
}

void Store::setActiveTeam(const QUuid &teamID)
{
    setField(*this, &AppState::activeTeamID, std::optional<QUuid>(teamID));
}

void Store::markOnboarded()
{
    setField(*this, &AppState::onboarded, true);
}

void Store::setResting(bool resting)
{
    setField(*this, &AppState::resting, std::optional<bool>(resting));
}
