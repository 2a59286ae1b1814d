#pragma once
// Keys as a hand types them right after the capture key, on their own while the test goes on, and
// the cards they made. For the tests that launch the application in their own process.
#include "support/LineTerm.h"

#include <QProcess>
#include <QStringList>

#include <initializer_list>

namespace testterm {

// xdotool's steps, then Return at once (its type takes every argument after it as text).
inline bool startTyping(const QStringList &args)
{
    return QProcess::startDetached(QStringLiteral("sh"), QStringList{QStringLiteral("-c"),
                                                                     QStringLiteral("xdotool \"$@\" && xdotool key Return"),
                                                                     QStringLiteral("sh")}
                                                             + args);
}

// The cards saved since `before`, one for each new one.
inline QStringList newCards(varno::AppDelegate &app, QStringList before)
{
    QStringList out;
    for (const QString &text : cardTexts(app))
        if (!before.removeOne(text))
            out.append(text);
    return out;
}

inline QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *w : list)
        out.append(QString::fromUtf8(w));
    return out;
}

} // namespace testterm
