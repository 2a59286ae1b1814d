#pragma once
// Typing through a real ibus-hangul on an X server (the tests whose main is hangul_main.cpp):
// keys from xdotool as a person presses them, and the engine's Hangul mode switched on by
// watching what it sends back, not by waiting a fixed time.

#include "support/Wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>

namespace hangul {

// Runs xdotool; its exit code (-1 when it did not finish), its output in `out`.
inline int xdotool(const QStringList &args, QString *out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(30000))
        return -1;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Types keys one at a time, as a person would, with a person's pause between them (pacing, not
// proof: what a key did is waited on by the caller).
inline void typeKeys(const QStringList &keys)
{
    for (const QString &k : keys) {
        xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"), k});
        QTest::qWait(60);
    }
}

// The syllable the input method is composing, as its last event to any widget said.
class Preedit : public QObject {
public:
    Preedit() { QCoreApplication::instance()->installEventFilter(this); }
    QString text() const { return m_text; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::InputMethod)
            m_text = static_cast<QInputMethodEvent *>(e)->preeditString();
        return QObject::eventFilter(watched, e);
    }

private:
    QString m_text;
};

// Returns once the input method has handed back all it had for the keys typed so far. A Shift
// pressed now takes the same way as they did (to the engine, which passes it on, and back to the
// focused widget), and the engine answers keys and sends what they made in order: once the
// Shift's release is back, whatever came of the earlier keys (a commit, a key handed back late,
// the text of a reset) has arrived as well. The engine keeps a syllable open across Shift (else
// Shift with a letter would break it), so what is being composed stays so.
inline bool caughtUp(int ms = 2000)
{
    class ShiftBack final : public QObject {
    public:
        ShiftBack() { QCoreApplication::instance()->installEventFilter(this); }
        bool back = false;

    protected:
        bool eventFilter(QObject *watched, QEvent *e) override
        {
            if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Shift)
                back = true;
            return QObject::eventFilter(watched, e);
        }
    } shift;
    if (xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("shift")}) != 0)
        return false;
    if (!testwait::until([&] { return shift.back; }, ms))
        return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

// ibus-hangul starts in Latin mode; Shift+Space turns Hangul on for the session. Types a "g" into
// the focused field and reads what came of it: a Latin letter (then Shift+Space, and again), or
// ㅎ being composed. Leaves `text` as it found it with nothing composed; false if the field
// never answered or Hangul would not come on.
inline bool ensureOn(const std::function<QString()> &text)
{
    Preedit preedit;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString before = text();
        typeKeys({QStringLiteral("g")});
        if (!testwait::until([&] { return !preedit.text().isEmpty() || text() != before; }, 1000))
            return false;
        const bool latin = preedit.text().isEmpty() && text() == before + QStringLiteral("g");
        typeKeys({QStringLiteral("BackSpace")}); // the Latin letter, or the jamo being composed
        if (!testwait::until([&] { return preedit.text().isEmpty() && text() == before; }, 1000))
            return false;
        if (!latin)
            return true;
        typeKeys({QStringLiteral("shift+space")});
    }
    return false;
}

// A top-level window holding one widget, shown, active and with that widget focused.
struct Window {
    QWidget host;
    explicit Window(QWidget *w)
    {
        host.resize(420, 200);
        w->setParent(&host);
        w->setGeometry(10, 10, 400, 120);
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
        host.activateWindow();
        (void)QTest::qWaitForWindowActive(&host);
        w->setFocus();
        QTest::qWait(300); // the input context attaches to the focused window
    }
};

} // namespace hangul
