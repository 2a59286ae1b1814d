#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// GNOME without the GlobalShortcuts portal: a custom key binding of the settings daemon that
// runs `varno --capture`, added only when the user asks, appended to their own bindings (never
// replacing them) on a chord GNOME does not hold, and removable. Settings are read and written
// through the `gsettings` tool in the background: nothing here waits on the main thread.
namespace varno::platform {

namespace gnome {
// GVariant text of a string array ("['a', 'b']", "@as []") to a list; false when it is not one.
bool parseStringArray(const QString &text, QStringList *out);
QString formatStringArray(const QStringList &list);
// One string as GVariant text ('it\'s').
QString formatString(QString s);
// Every accelerator named in `gsettings list-recursively` output (values in quotes).
QStringList acceleratorsIn(const QString &listing);
// The first of our candidate chords that none of `taken` names (modifier order and spelling
// aside: <Primary> and <Ctrl> are <Control>); empty when all are taken.
QString freeChord(const QStringList &taken);
// "<Control><Alt>space" as a person reads it: "Ctrl+Alt+Space".
QString readableChord(const QString &accel);
// Every chord the binding may take, as a person reads them, in the order tried.
QStringList candidateChords();

// The command a binding runs for the executable `self`, one that outlives updates: an
// installation's version folder (<root>/varno-X/varno, beside <root>/current) is named through
// the `current` link, which every update moves; plain `varno --capture` where PATH finds `self`
// (`onPath`, canonical); else `self`'s own path, quoted.
QString captureCommandFor(const QString &self, const QString &onPath);
// The program a command starts: its first word, quotes taken off.
QString programOf(const QString &command);
// Whether our entry's `stored` command needs writing anew as `wanted`: it starts nothing any more,
// or it names one version folder of an installation, which a later update removes.
bool commandStale(const QString &stored, const QString &wanted);
} // namespace gnome

class GnomeCaptureBinding final : public QObject {
    Q_OBJECT
public:
    enum class State {
        unknown,     // not read yet
        unavailable, // no GNOME settings here
        absent,      // GNOME, without our binding
        added,       // ours is in the list and runs capture
        broken,      // ours is in the list but its command starts nothing, and rewriting it failed
    };
    static constexpr const char *kPath = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/varno-capture/";

    // `command` is what the binding runs (`varno --capture`, or this executable's full path).
    explicit GnomeCaptureBinding(QString command, QObject *parent = nullptr);

    State state() const { return m_state; }
    QString chord() const { return m_chord; } // GNOME's form, while added or broken
    QString command() const { return m_command; }
    // What went wrong last, with what the person can do, for the pane; empty once an add, a
    // removal or a check succeeds.
    QString problem() const { return m_problem; }

    // Reads GNOME's settings, and rewrites our entry's command where it went stale (an update
    // removed the version it named). At start and whenever the shortcuts pane is shown.
    void probe();
    void add();
    void remove();

    // The command for this executable: plain `varno --capture` where PATH finds us.
    static QString captureCommand();
    // The one the shell made on GNOME, for the panes that show and remove it; null elsewhere.
    static GnomeCaptureBinding *shared();
    static void setShared(GnomeCaptureBinding *binding);

Q_SIGNALS:
    void changed();
    void failed(const QString &problem); // problem() has it too

private:
    using Done = std::function<void(bool ok, const QString &out)>;
    void gsettings(const QStringList &args, Done done);
    void setState(State state, const QString &chord = {});
    void writeBinding(const QStringList &list, const QString &chord);
    void checkCommand(const QString &chord);
    void fail(const QString &problem);
    // The sentence that says where the person binds the command by hand.
    QString byHand() const;
    QString writeFailed() const;

    QString m_command;
    State m_state = State::unknown;
    QString m_chord;
    QString m_problem;
    bool m_busy = false;
};

} // namespace varno::platform
