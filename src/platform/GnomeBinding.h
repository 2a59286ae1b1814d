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
} // namespace gnome

class GnomeCaptureBinding final : public QObject {
    Q_OBJECT
public:
    enum class State {
        unknown,     // not read yet
        unavailable, // no GNOME settings here
        absent,      // GNOME, without our binding
        added,       // ours is in the list
    };
    static constexpr const char *kPath = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/varno-capture/";

    // `command` is what the binding runs (`varno --capture`, or this executable's full path).
    explicit GnomeCaptureBinding(QString command, QObject *parent = nullptr);

    State state() const { return m_state; }
    QString chord() const { return m_chord; } // GNOME's form, while added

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
    void failed(const QString &why);

private:
    using Done = std::function<void(bool ok, const QString &out)>;
    void gsettings(const QStringList &args, Done done);
    void setState(State state, const QString &chord = {});
    void writeBinding(const QStringList &list, const QString &chord);

    QString m_command;
    State m_state = State::unknown;
    QString m_chord;
    bool m_busy = false;
};

} // namespace varno::platform
