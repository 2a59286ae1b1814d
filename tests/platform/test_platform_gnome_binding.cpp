// GNOME's custom key binding for capture, written through gsettings into a throwaway keyfile.
#include "platform/GnomeBinding.h"
#include "support/Gsettings.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using varno::platform::GnomeCaptureBinding;
namespace gnome = varno::platform::gnome;

namespace {

// This schema has a fixed path and holds the custom-keybindings list. An entry is in use only when
// its path is in that list, so the tests write both the entry's own keys and the list.
const QString kMediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
// The trailing colon belongs to the SCHEMA:PATH form gsettings wants for a relocatable schema, so
// kCustom + path addresses the name, command and binding of one entry. Such a path begins and ends
// with a slash.
const QString kCustom = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:");
const QString kUserPath = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/");

// Parses each accepted text, formats the result and parses it again. Lists are compared, not
// texts, because the formatter is free to spell the same value differently, for example with other
// quotes or without the trailing newline.
TEST(GnomeSettingsText, StringArraysRoundTrip)
{
    struct Case {
        const char *text;
        bool ok;
        QStringList list;
    };
    // GVariant prints an empty string array as @as [] because bare brackets carry no element type.
    // In the escaped case the parser receives a backslash before the quote and must return it's
    // without the backslash.
    const Case cases[] = {
        {"@as []", true, {}},
        {"[]", true, {}},
        {"['/a/', '/b/']", true, {QStringLiteral("/a/"), QStringLiteral("/b/")}},
        {"['it\\'s']", true, {QStringLiteral("it's")}},
        {"[\"x\"]\n", true, {QStringLiteral("x")}},
        {"['unclosed]", false, {}},
        {"nothing", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QStringList got;
        EXPECT_EQ(gnome::parseStringArray(QString::fromUtf8(c.text), &got), c.ok);
        // For rejected text only the return value is checked; nothing is assumed about what the
        // output list then holds.
        if (!c.ok)
            continue;
        EXPECT_EQ(got, c.list);
        QStringList again;
        ASSERT_TRUE(gnome::parseStringArray(gnome::formatStringArray(got), &again));
        EXPECT_EQ(again, c.list);
    }
}

TEST(GnomeSettingsText, TheChordIsOneGnomeDoesNotHold)
{
    // GNOME's own defaults: Alt+Space is the window menu, Super+Space the input switch.
    const QStringList defaults{QStringLiteral("<Alt>space"), QStringLiteral("<Super>space")};
    // Candidates are tried in a fixed order. Neither default blocks the first, so
    // Control+Alt+space is chosen; once that is taken the next answer is Shift+Alt+space.
    EXPECT_EQ(gnome::freeChord(defaults), QStringLiteral("<Control><Alt>space"));
    // The same chord spelt otherwise is still taken.
    EXPECT_EQ(gnome::freeChord(defaults + QStringList{QStringLiteral("<Alt><Primary>Space")}),
              QStringLiteral("<Shift><Alt>space"));
    // Control and Primary name the same modifier here, so both have to read as Ctrl.
    EXPECT_EQ(gnome::readableChord(QStringLiteral("<Shift><Alt>space")), QStringLiteral("Shift+Alt+Space"));
    EXPECT_EQ(gnome::readableChord(QStringLiteral("<Primary><Alt>space")), QStringLiteral("Ctrl+Alt+Space"));
    // With these four taken no candidate is left, and an empty string is the answer callers must
    // be ready for.
    const QStringList all{QStringLiteral("<Control><Alt>space"), QStringLiteral("<Shift><Alt>space"),
                          QStringLiteral("<Control><Super>space"), QStringLiteral("<Shift><Super><Alt>space")};
    EXPECT_TRUE(gnome::freeChord(all).isEmpty());
}

// An installation as `scripts/release install` and the updater lay it out: version folders beside a
// `current` link. The binding's command goes through the link, which every update moves; a
// stored command that names a version folder (gone two updates later) or nothing is stale.
class InstallLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("var no/app")); // a space, as in a person's folder name
        for (const char *v : {"varno-0.1.0", "varno-0.2.0"}) {
            const QString folder = QDir(root).filePath(QString::fromLatin1(v));
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile exe(QDir(folder).filePath(QStringLiteral("varno")));
            ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
            // An empty file with the owner's execute bit is enough to pass for a program, since
            // these tests look at the path and never start it.
            exe.setPermissions(exe.permissions() | QFile::ExeOwner);
        }
        // The target is relative, so it is resolved from the folder holding the link, wherever the
        // temporary directory lies. It names 0.2.0, which makes 0.1.0 the version left behind.
        ASSERT_TRUE(QFile::link(QStringLiteral("varno-0.2.0"), QDir(root).filePath(QStringLiteral("current"))));
        // A build folder: no link beside it.
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("build/src"))));
        QFile built(dir.filePath(QStringLiteral("build/src/varno")));
        ASSERT_TRUE(built.open(QIODevice::WriteOnly));
        built.setPermissions(built.permissions() | QFile::ExeOwner);
    }
    // Joins text only and does not resolve links, so at("current/varno") still names the link and
    // not the version folder behind it.
    QString at(const QString &rel) const { return QDir(root).filePath(rel); }

    // Deletes the whole tree when the fixture is destroyed, so no path built from it may be used
    // after the test.
    QTemporaryDir dir;
    QString root;
};

TEST_F(InstallLayout, TheCommandOutlivesUpdates)
{
    // Written out by hand so that the expectation does not come from the function under test. The
    // single quotes are needed because root contains a space.
    const QString current = QStringLiteral("'") + at(QStringLiteral("current/varno")) + QStringLiteral("' --capture");
    const QString built = dir.filePath(QStringLiteral("build/src/varno"));
    // The cases fix the order of choice: a current link beside the version folder wins, even over
    // a PATH hit; then the bare name, when PATH finds this same program; then the full path in
    // quotes. A quote inside the path closes the string, adds an escaped quote and opens it again,
    // so /opt/it's/varno becomes '/opt/it'\''s/varno'.
    const struct {
        const char *name;
        QString self, onPath, command;
    } cases[] = {
        {"the running version, through the link", at(QStringLiteral("varno-0.2.0/varno")), QString(), current},
        // An old copy still running after an update names the new one: the link is what starts.
        {"a version the link left", at(QStringLiteral("varno-0.1.0/varno")), QString(), current},
        {"the link even where PATH finds the version", at(QStringLiteral("varno-0.2.0/varno")),
         at(QStringLiteral("varno-0.2.0/varno")), current},
        {"a build folder PATH finds", built, built, QStringLiteral("varno --capture")},
        {"a build folder PATH does not find", built, QString(), QStringLiteral("'") + built + QStringLiteral("' --capture")},
        {"a quote in the path", QStringLiteral("/opt/it's/varno"), QString(), QStringLiteral("'/opt/it'\\''s/varno' --capture")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gnome::captureCommandFor(c.self, c.onPath), c.command);
        // programOf must undo the quoting: the bare name comes back as varno, the link command as
        // the path through the link, and the others as the plain path that went in, including the
        // one with a quote in it.
        EXPECT_EQ(gnome::programOf(gnome::captureCommandFor(c.self, c.onPath)),
                  c.command.startsWith(QLatin1String("varno ")) ? QStringLiteral("varno")
                  : c.command == current                         ? at(QStringLiteral("current/varno"))
                                                                 : c.self);
    }
}

TEST_F(InstallLayout, AStoredCommandIsStaleWhenAnUpdateTakesItsProgram)
{
    // Built from the 0.2.0 path, but the result names the current link, which is what the stored
    // commands are measured against.
    const QString wanted = gnome::captureCommandFor(at(QStringLiteral("varno-0.2.0/varno")), QString());
    const QString quoted = QStringLiteral("'%1' --capture");
    // Existing on disk is not enough: 0.1.0 is still there and yet stale, because it names a
    // version folder. The double-quoted link is not stale, so the program is what counts and not
    // the exact text. Outside an installation a command is kept as long as its program can be
    // found, by path or through PATH.
    const struct {
        const char *name;
        QString stored;
        bool stale;
    } cases[] = {
        {"ours as we write it", wanted, false},
        {"a version folder, still there", quoted.arg(at(QStringLiteral("varno-0.1.0/varno"))), true},
        {"a version folder an update removed", quoted.arg(at(QStringLiteral("varno-0.0.9/varno"))), true},
        {"the link, spelt otherwise", QStringLiteral("\"%1\" --capture").arg(at(QStringLiteral("current/varno"))), false},
        {"a program that is not there", QStringLiteral("/nonexistent/varno --capture"), true},
        {"a name PATH does not find", QStringLiteral("varno-that-is-not-installed --capture"), true},
        {"a name PATH finds", QStringLiteral("sh -c true"), false},
        {"a program outside any installation", QStringLiteral("'%1' --capture").arg(dir.filePath(QStringLiteral("build/src/varno"))), false},
        {"nothing at all", QString(), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gnome::commandStale(c.stored, wanted), c.stale) << c.name << ": " << c.stored.toStdString();
}

// Runs the real gsettings program on a keyfile in a temporary folder, so a test can check what was
// stored and not only what GnomeCaptureBinding reports. Child processes inherit the environment
// set in SetUp. Each test has a fixture, and so a folder, of its own and starts without entries
// from the one before.
class GnomeBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing gsettings skips too: execute() returns -2 when the program cannot be started,
        // which is also not 0.
        if (QProcess::execute(QStringLiteral("gsettings"), {QStringLiteral("list-keys"), kMediaKeys}) != 0)
            GTEST_SKIP() << "GNOME's media-keys schema is not installed";
        ASSERT_TRUE(dir.isValid());
        // The keyfile backend: no dconf service, nothing outside the folder.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        // The keyfile backend stores below the user's configuration folder, so moving that folder
        // keeps the writes away from the real settings. It has to happen before the first set or
        // get.
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    }
    void TearDown() override { qunsetenv("GSETTINGS_BACKEND"); }

    // Returns the value as GVariant text, so a string keeps its quotes: xterm comes back as
    // 'xterm'. If gsettings fails or takes over ten seconds the text may be empty, which then
    // fails the caller's comparison.
    static QString get(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("gsettings"), QStringList{QStringLiteral("get")} + args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // A failed assertion returns from this helper only; it is recorded as a failure, but the
    // calling test goes on.
    static void set(const QStringList &args)
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral("gsettings"), QStringList{QStringLiteral("set")} + args), 0);
    }
    // The binding reports its state later and not from the call itself, so this polls for up to
    // 1.5 seconds. False means the state was not reached in time.
    static bool waitState(GnomeCaptureBinding &b, GnomeCaptureBinding::State s)
    {
        return testwait::until([&] { return b.state() == s; }, 1500);
    }

    QTemporaryDir dir;
};

TEST_F(GnomeBindingTest, AddedBesideTheUsersOwnAndRemovedWithoutTouchingThem)
{
    // The user already has a binding of their own, on the chord we would pick first.
    set({kMediaKeys, QStringLiteral("custom-keybindings"), gnome::formatStringArray({kUserPath})});
    set({kCustom + kUserPath, QStringLiteral("name"), QStringLiteral("terminal")});
    set({kCustom + kUserPath, QStringLiteral("command"), QStringLiteral("xterm")});
    set({kCustom + kUserPath, QStringLiteral("binding"), QStringLiteral("<Primary><Alt>space")});

    // A copy that PATH does not find runs by its quoted path (which GVariant text must keep whole).
    const QString command = QStringLiteral("'/opt/var no/varno' --capture");
    GnomeCaptureBinding binding(command);
    binding.probe();
    // The user's entry exists by now, yet the state is absent: an entry under another path does
    // not count as ours.
    ASSERT_TRUE(waitState(binding, GnomeCaptureBinding::State::absent));

    binding.add();
    ASSERT_TRUE(waitState(binding, GnomeCaptureBinding::State::added));
    // The user's <Primary><Alt>space is the first candidate under another spelling, so the second
    // one is taken.
    EXPECT_EQ(binding.chord(), QStringLiteral("<Shift><Alt>space"));
    const QString ours = QString::fromLatin1(GnomeCaptureBinding::kPath);
    QStringList list;
    ASSERT_TRUE(gnome::parseStringArray(get({kMediaKeys, QStringLiteral("custom-keybindings")}), &list));
    // Our path goes after the user's; replacing the list instead of extending it would switch the
    // user's own binding off.
    EXPECT_EQ(list, (QStringList{kUserPath, ours}));
    QStringList stored;
    // get returns a single string literal. Brackets around it make a one-element array, which lets
    // the array parser undo the quoting; the raw text would depend on how gsettings quotes a
    // command that has single quotes itself.
    ASSERT_TRUE(gnome::parseStringArray(QLatin1Char('[') + get({kCustom + ours, QStringLiteral("command")}) + QLatin1Char(']'), &stored));
    EXPECT_EQ(stored, QStringList{command});
    EXPECT_EQ(get({kCustom + ours, QStringLiteral("name")}), QStringLiteral("'varno 담아두기'"));
    EXPECT_EQ(get({kCustom + ours, QStringLiteral("binding")}), QStringLiteral("'<Shift><Alt>space'"));

    // A later launch finds it.
    GnomeCaptureBinding later(QStringLiteral("varno --capture"));
    // This object shares nothing with the first one, so its state and chord have to come from the
    // stored settings.
    later.probe();
    ASSERT_TRUE(waitState(later, GnomeCaptureBinding::State::added));
    EXPECT_EQ(later.chord(), QStringLiteral("<Shift><Alt>space"));

    later.remove();
    ASSERT_TRUE(waitState(later, GnomeCaptureBinding::State::absent));
    ASSERT_TRUE(gnome::parseStringArray(get({kMediaKeys, QStringLiteral("custom-keybindings")}), &list));
    EXPECT_EQ(list, QStringList{kUserPath});
    // The list and the entry's keys are stored separately, so both are checked to show that the
    // removal left the user's entry alone.
    EXPECT_EQ(get({kCustom + kUserPath, QStringLiteral("command")}), QStringLiteral("'xterm'"));
    EXPECT_EQ(get({kCustom + kUserPath, QStringLiteral("binding")}), QStringLiteral("'<Primary><Alt>space'"));
}

TEST(GnomeBindingElsewhere, WithoutGsettingsItIsUnavailable)
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    GnomeCaptureBinding binding(QStringLiteral("varno --capture"));
    QSignalSpy changed(&binding, &GnomeCaptureBinding::changed);
    binding.probe();
    // EXPECT and not ASSERT, since a fatal failure would return before PATH is restored and later
    // tests could not find their programs.
    EXPECT_TRUE(changed.wait(5000));
    qputenv("PATH", path);
    EXPECT_EQ(binding.state(), GnomeCaptureBinding::State::unavailable);
}

} // namespace

namespace {

using varno::test::ReadOnlyGsettings;

// Our entry made by an older copy names its version folder; the next start (or the pane shown)
// writes the command that outlives updates, and the chord stays. Where the write fails the entry
// is broken and the pane is told why, with what to do.
TEST_F(GnomeBindingTest, AStaleCommandIsRewrittenOrToldAsBroken)
{
    QTemporaryDir install;
    const QString root = install.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/varno-0.3.0")));
    QFile exe(root + QStringLiteral("/varno-0.3.0/varno"));
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.setPermissions(exe.permissions() | QFile::ExeOwner);
    // Closed at once because the file only has to exist; nothing is written to it.
    exe.close();
    ASSERT_TRUE(QFile::link(QStringLiteral("varno-0.3.0"), root + QStringLiteral("/current")));
    const QString wanted = gnome::captureCommandFor(root + QStringLiteral("/varno-0.3.0/varno"), QString());
    const QString ours = QString::fromLatin1(GnomeCaptureBinding::kPath);
    // The 0.1.0 folder is never created here, so this command is stale from the start.
    const QString old = QStringLiteral("'%1/varno-0.1.0/varno' --capture").arg(root); // removed by the second update

    // Each pass writes the list, the old command and the chord again, so the second does not
    // depend on what the first left behind.
    for (const bool writable : {false, true}) {
        SCOPED_TRACE(writable ? "writable" : "read-only");
        set({kMediaKeys, QStringLiteral("custom-keybindings"), gnome::formatStringArray({ours})});
        set({kCustom + ours, QStringLiteral("command"), gnome::formatString(old)});
        set({kCustom + ours, QStringLiteral("binding"), QStringLiteral("<Control><Alt>space")});
        // Engaged only after the entry has been written, because the set calls need writable
        // settings. It is destroyed at the end of the pass, which lets the next pass write, and
        // being declared before binding it stays in force for as long as binding lives.
        std::optional<ReadOnlyGsettings> readOnly;
        if (!writable)
            readOnly.emplace();
        GnomeCaptureBinding binding(wanted);
        // No add() follows: probing alone has to find the stale command and try to rewrite it.
        binding.probe();
        const auto settled = GnomeCaptureBinding::State(writable ? GnomeCaptureBinding::State::added
                                                                  : GnomeCaptureBinding::State::broken);
        ASSERT_TRUE(waitState(binding, settled));
        EXPECT_EQ(binding.chord(), QStringLiteral("<Control><Alt>space"));
        QStringList stored;
        ASSERT_TRUE(gnome::parseStringArray(QLatin1Char('[') + get({kCustom + ours, QStringLiteral("command")}) + QLatin1Char(']'), &stored));
        // A failed rewrite must leave the old command whole, not empty or half changed.
        EXPECT_EQ(stored, QStringList{writable ? wanted : old});
        if (writable) {
            EXPECT_TRUE(binding.problem().isEmpty());
        } else {
            EXPECT_TRUE(binding.problem().contains(QStringLiteral("Ctrl+Alt+Space"))) << binding.problem().toStdString();
            EXPECT_TRUE(binding.problem().contains(wanted)) << "what to bind by hand";
        }
    }
}

// "단축키 만들기" with every chord we would take already the user's, or with settings that cannot
// be written: the failure is the binding's problem (the pane shows it), naming what to do.
TEST_F(GnomeBindingTest, AnAddThatCannotBeDoneSaysWhatToDo)
{
    const QString command = QStringLiteral("varno --capture");
    {
        // The enclosing block ends the read-only state before the rest of the test writes entries
        // of its own.
        ReadOnlyGsettings readOnly;
        GnomeCaptureBinding binding(command);
        QSignalSpy failed(&binding, &GnomeCaptureBinding::failed);
        binding.add();
        ASSERT_TRUE(failed.wait(15000));
        EXPECT_TRUE(binding.problem().contains(QStringLiteral("쓰지 못했어요"))) << binding.problem().toStdString();
        EXPECT_TRUE(binding.problem().contains(command));
        // Only added is ruled out; which other state a failed add leaves is not fixed here.
        EXPECT_NE(binding.state(), GnomeCaptureBinding::State::added);
    }

    QStringList paths;
    // The same four candidates as in the freeChord test. The third is written <Super><Control>
    // where that test has <Control><Super>, so the order of modifiers must not make a taken chord
    // look free.
    const QStringList chords{QStringLiteral("<Control><Alt>space"), QStringLiteral("<Shift><Alt>space"),
                             QStringLiteral("<Super><Control>space"), QStringLiteral("<Shift><Super><Alt>space")};
    // Creates custom0 to custom3, each holding the chord at the same index, so paths.at(1) is the
    // entry with <Shift><Alt>space.
    for (int i = 0; i < chords.size(); ++i) {
        const QString path = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom%1/").arg(i);
        paths << path;
        set({kCustom + path, QStringLiteral("command"), QStringLiteral("true")});
        set({kCustom + path, QStringLiteral("binding"), chords.at(i)});
    }
    set({kMediaKeys, QStringLiteral("custom-keybindings"), gnome::formatStringArray(paths)});
    GnomeCaptureBinding binding(command);
    QSignalSpy changed(&binding, &GnomeCaptureBinding::changed);
    binding.add();
    // Waits on the problem text because no chord is free and the added state will not come.
    WAIT_FOR(!binding.problem().isEmpty(), 1500);
    EXPECT_FALSE(changed.isEmpty()) << "the pane hears of it";
    // The message uses readable names whatever the stored order, so <Super><Control>space must
    // appear as Ctrl+Super+Space. The command is expected too, since a person needs it to make the
    // binding by hand.
    for (const QString &c : {QStringLiteral("Ctrl+Alt+Space"), QStringLiteral("Shift+Alt+Space"),
                             QStringLiteral("Ctrl+Super+Space"), QStringLiteral("Super+Shift+Alt+Space"), command})
        EXPECT_TRUE(binding.problem().contains(c)) << c.toStdString();
    QStringList list;
    ASSERT_TRUE(gnome::parseStringArray(get({kMediaKeys, QStringLiteral("custom-keybindings")}), &list));
    EXPECT_EQ(list, paths) << "the user's list is as it was";

    // A chord freed: the next press makes it, and the problem is gone.
    set({kCustom + paths.at(1), QStringLiteral("binding"), QStringLiteral("<Super>F9")});
    // Moving custom1 to <Super>F9 frees exactly one candidate, <Shift><Alt>space. The same object
    // is used again, so an earlier failure must neither block a new attempt nor leave its text
    // behind.
    binding.add();
    ASSERT_TRUE(waitState(binding, GnomeCaptureBinding::State::added));
    EXPECT_TRUE(binding.problem().isEmpty());
}

} // namespace
