// GNOME's custom key binding for capture, written through gsettings into a throwaway keyfile.
#include "platform/GnomeBinding.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using varno::platform::GnomeCaptureBinding;
namespace gnome = varno::platform::gnome;

namespace {

const QString kMediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kCustom = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:");
const QString kUserPath = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/");

TEST(GnomeSettingsText, StringArraysRoundTrip)
{
    struct Case {
        const char *text;
        bool ok;
        QStringList list;
    };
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
    EXPECT_EQ(gnome::freeChord(defaults), QStringLiteral("<Control><Alt>space"));
    // The same chord spelt otherwise is still taken.
    EXPECT_EQ(gnome::freeChord(defaults + QStringList{QStringLiteral("<Alt><Primary>Space")}),
              QStringLiteral("<Shift><Alt>space"));
    EXPECT_EQ(gnome::readableChord(QStringLiteral("<Shift><Alt>space")), QStringLiteral("Shift+Alt+Space"));
    EXPECT_EQ(gnome::readableChord(QStringLiteral("<Primary><Alt>space")), QStringLiteral("Ctrl+Alt+Space"));
    const QStringList all{QStringLiteral("<Control><Alt>space"), QStringLiteral("<Shift><Alt>space"),
                          QStringLiteral("<Control><Super>space"), QStringLiteral("<Shift><Super><Alt>space")};
    EXPECT_TRUE(gnome::freeChord(all).isEmpty());
}

class GnomeBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QProcess::execute(QStringLiteral("gsettings"), {QStringLiteral("list-keys"), kMediaKeys}) != 0)
            GTEST_SKIP() << "GNOME's media-keys schema is not installed";
        ASSERT_TRUE(dir.isValid());
        // The keyfile backend: no dconf service, nothing outside the folder.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    }
    void TearDown() override { qunsetenv("GSETTINGS_BACKEND"); }

    static QString get(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("gsettings"), QStringList{QStringLiteral("get")} + args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    static void set(const QStringList &args)
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral("gsettings"), QStringList{QStringLiteral("set")} + args), 0);
    }
    static bool waitState(GnomeCaptureBinding &b, GnomeCaptureBinding::State s)
    {
        QElapsedTimer t;
        t.start();
        while (b.state() != s && t.elapsed() < 15000)
            QTest::qWait(20);
        return b.state() == s;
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
    ASSERT_TRUE(waitState(binding, GnomeCaptureBinding::State::absent));

    binding.add();
    ASSERT_TRUE(waitState(binding, GnomeCaptureBinding::State::added));
    EXPECT_EQ(binding.chord(), QStringLiteral("<Shift><Alt>space"));
    const QString ours = QString::fromLatin1(GnomeCaptureBinding::kPath);
    QStringList list;
    ASSERT_TRUE(gnome::parseStringArray(get({kMediaKeys, QStringLiteral("custom-keybindings")}), &list));
    EXPECT_EQ(list, (QStringList{kUserPath, ours}));
    QStringList stored;
    ASSERT_TRUE(gnome::parseStringArray(QLatin1Char('[') + get({kCustom + ours, QStringLiteral("command")}) + QLatin1Char(']'), &stored));
    EXPECT_EQ(stored, QStringList{command});
    EXPECT_EQ(get({kCustom + ours, QStringLiteral("name")}), QStringLiteral("'varno 담아두기'"));
    EXPECT_EQ(get({kCustom + ours, QStringLiteral("binding")}), QStringLiteral("'<Shift><Alt>space'"));

    // A later launch finds it.
    GnomeCaptureBinding later(QStringLiteral("varno --capture"));
    later.probe();
    ASSERT_TRUE(waitState(later, GnomeCaptureBinding::State::added));
    EXPECT_EQ(later.chord(), QStringLiteral("<Shift><Alt>space"));

    later.remove();
    ASSERT_TRUE(waitState(later, GnomeCaptureBinding::State::absent));
    ASSERT_TRUE(gnome::parseStringArray(get({kMediaKeys, QStringLiteral("custom-keybindings")}), &list));
    EXPECT_EQ(list, QStringList{kUserPath});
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
    EXPECT_TRUE(changed.wait(5000));
    qputenv("PATH", path);
    EXPECT_EQ(binding.state(), GnomeCaptureBinding::State::unavailable);
}

} // namespace
