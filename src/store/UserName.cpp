// The default user name from the account database (the login's full name).

#include "model/Text.h"
#include "store/Store.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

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
    const QString trimmed = Text::trimSpaces(full);
    return trimmed.isEmpty() ? login : trimmed;
}
