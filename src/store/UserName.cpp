// The user's name: as typed on the account screen, or by default the login's full name from
// the account database. Either way it is cleaned as titles and folder names are: it is shown in
// rows and read out by screen readers here, and it goes to every team-mate.

#include "model/NameText.h"
#include "model/Text.h"
#include "store/Store.h"
#include "store/StoreText.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

// One line, no control or direction-override characters, no spaces at either end, composed.
QString cleanName(const QString &raw)
{
    return Text::cleanName(raw);
}

} // namespace

bool Store::setUserName(const QString &name)
{
    const QString clean = cleanName(name);
    if (clean.isEmpty())
        return false;
    if (m_s.userName == clean)
        return false;
    AppState w = m_s;
    w.userName = clean;
    setS(std::move(w));
    return true;
}

// A name from an older file, or one edited by hand, is cleaned as a typed one is; a name with
// nothing left gives way to the default, as a missing one does.
void Store::healUserName()
{
    QString clean = cleanName(m_s.userName);
    if (clean.isEmpty())
        clean = m_options.userName ? m_options.userName() : defaultUserName();
    if (clean == m_s.userName)
        return;
    AppState w = m_s;
    w.userName = clean;
    setS(std::move(w));
}

QString Store::defaultUserName()
{
    QString full;
    QString login;
    struct passwd pw {};
    struct passwd *found = nullptr;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) {
        // The first comma-separated field of GECOS is the full name.
        full = QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : "").section(QLatin1Char(','), 0, 0);
        login = QString::fromLocal8Bit(found->pw_name ? found->pw_name : "");
    }
    if (login.isEmpty())
        login = qEnvironmentVariable("USER");
    const QString name = cleanName(full);
    return name.isEmpty() ? cleanName(login) : name;
}
