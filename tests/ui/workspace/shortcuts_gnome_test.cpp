// The shortcuts pane's line about GNOME's binding for capture, against GNOME's settings in a
// throwaway keyfile: the binding is checked whenever the pane is shown, and what cannot be done
// is said in the pane with what the person can do.
#include "support/Wait.h"
#include "platform/CaptureKey.h"
#include "platform/GnomeBinding.h"
#include "support/Gsettings.h"
#include "ui/workspace/ShortcutsView.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace varno;
using platform::GnomeCaptureBinding;
namespace gnome = platform::gnome;


namespace {

const QString kMediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kCustom = kMediaKeys + QStringLiteral(".custom-keybinding:");
const QString kOurs = QString::fromLatin1(GnomeCaptureBinding::kPath);

class ShortcutsGnome : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::KeyfileGsettings::available())
            GTEST_SKIP() << "GNOME's media-keys schema is not installed";
        settings = std::make_unique<test::KeyfileGsettings>();
    }
    void TearDown() override
    {
        GnomeCaptureBinding::setShared(nullptr);
        pane.reset();
        binding.reset();
        settings.reset();
    }
    void open(const QString &command)
    {
        binding = std::make_unique<GnomeCaptureBinding>(command);
        GnomeCaptureBinding::setShared(binding.get());
        pane = std::make_unique<workspace::ShortcutsView>();
        pane->resize(700, 1400);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }
    QString text(const char *name) const
    {
        auto *l = pane->findChild<QLabel *>(QString::fromLatin1(name));
        return l && l->isVisible() ? l->text() : QString();
    }
    void press()
    {
        QWidget *button = pane->findChild<QWidget *>(QStringLiteral("gnomeBindingButton"));
        ASSERT_TRUE(button);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(a && a->actionInterface());
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    QString buttonName() const
    {
        QWidget *button = pane->findChild<QWidget *>(QStringLiteral("gnomeBindingButton"));
        QAccessibleInterface *a = button ? QAccessible::queryAccessibleInterface(button) : nullptr;
        return a ? a->text(QAccessible::Name) : QString();
    }

    std::unique_ptr<test::KeyfileGsettings> settings;
    std::unique_ptr<GnomeCaptureBinding> binding;
    std::unique_ptr<workspace::ShortcutsView> pane;
};

// Every chord the app would take is already the person's: the press says so in the pane, names
// the chords and the command to bind by hand, and their list is left as it was.
TEST_F(ShortcutsGnome, NoFreeChordIsSaidInThePane)
{
    QStringList paths;
    const QStringList chords{QStringLiteral("<Control><Alt>space"), QStringLiteral("<Shift><Alt>space"),
                             QStringLiteral("<Super><Control>space"), QStringLiteral("<Shift><Super><Alt>space")};
    for (int i = 0; i < chords.size(); ++i) {
        const QString path = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom%1/").arg(i);
        paths << path;
        ASSERT_TRUE(settings->set({kCustom + path, QStringLiteral("binding"), chords.at(i)}));
    }
    ASSERT_TRUE(settings->set({kMediaKeys, QStringLiteral("custom-keybindings"), gnome::formatStringArray(paths)}));
    open(QStringLiteral("varno --capture"));
    WAIT_FOR(binding->state() == GnomeCaptureBinding::State::absent, 15000); // read as the pane came up
    EXPECT_TRUE(text("gnomeBindingProblem").isEmpty());
    press();
    WAIT_FOR(!text("gnomeBindingProblem").isEmpty(), 15000);
    const QString said = text("gnomeBindingProblem");
    for (const QString &part : {QStringLiteral("비어 있는 단축키가 없어요"), QStringLiteral("Ctrl+Alt+Space"),
                                QStringLiteral("varno --capture")})
        EXPECT_TRUE(said.contains(part)) << said.toStdString();
    EXPECT_EQ(buttonName(), QStringLiteral("단축키 만들기")) << "it can be tried again";
}

// Our entry names a version folder that an update removed. Shown, the pane checks it: the command
// is rewritten through the `current` link and the pane reads the chord as working. With settings
// that cannot be written the pane says the chord opens nothing and offers to make it again.
TEST_F(ShortcutsGnome, ThePaneShownChecksTheCommand)
{
    QTemporaryDir install;
    const QString root = install.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/varno-0.3.0")));
    QFile exe(root + QStringLiteral("/varno-0.3.0/varno"));
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.setPermissions(exe.permissions() | QFile::ExeOwner);
    exe.close();
    ASSERT_TRUE(QFile::link(QStringLiteral("varno-0.3.0"), root + QStringLiteral("/current")));
    const QString wanted = gnome::captureCommandFor(root + QStringLiteral("/varno-0.3.0/varno"), QString());
    const QString old = QStringLiteral("'%1/varno-0.1.0/varno' --capture").arg(root);

    for (const bool writable : {false, true}) {
        SCOPED_TRACE(writable ? "writable" : "read-only");
        ASSERT_TRUE(settings->set({kMediaKeys, QStringLiteral("custom-keybindings"), gnome::formatStringArray({kOurs})}));
        ASSERT_TRUE(settings->set({kCustom + kOurs, QStringLiteral("command"), gnome::formatString(old)}));
        ASSERT_TRUE(settings->set({kCustom + kOurs, QStringLiteral("binding"), QStringLiteral("<Control><Alt>space")}));
        std::optional<test::ReadOnlyGsettings> readOnly;
        if (!writable)
            readOnly.emplace();
        open(wanted); // the binding is not read before the pane is shown
        if (writable) {
            WAIT_FOR(text("gnomeBindingText").contains(QStringLiteral("Ctrl+Alt+Space로 어디서든")), 15000);
            EXPECT_TRUE(text("gnomeBindingProblem").isEmpty());
            EXPECT_TRUE(settings->get({kCustom + kOurs, QStringLiteral("command")}).contains(root + QStringLiteral("/current/varno")));
        } else {
            WAIT_FOR(binding->state() == GnomeCaptureBinding::State::broken, 15000);
            EXPECT_TRUE(text("gnomeBindingText").contains(QStringLiteral("열리지 않아요"))) << text("gnomeBindingText").toStdString();
            EXPECT_TRUE(text("gnomeBindingProblem").contains(wanted)) << "what to bind by hand";
            EXPECT_EQ(buttonName(), QStringLiteral("다시 만들기"));
        }
        pane.reset();
    }
}

// Plasma on Wayland whose portal bound nothing: the pane names the desktop action "담아두기" to
// bind in System Settings. Not on X11, and not where the key works.
TEST(ShortcutsKde, ThePaneNamesTheDesktopAction)
{
    const struct {
        const char *name;
        const char *session, *desktop;
        bool held, line;
    } cases[] = {
        {"Plasma on Wayland without the key", "wayland", "KDE", true, true},
        {"Plasma on Wayland, the portal bound it", "wayland", "KDE", false, false},
        {"Plasma on X11 with the key held", "x11", "KDE", true, false},
        {"GNOME on Wayland", "wayland", "GNOME", true, false},
    };
    for (const auto &c : cases) {
        qputenv("XDG_SESSION_TYPE", c.session);
        qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        if (c.held)
            platform::setCaptureKeyGap(QByteArray(c.session) == "wayland" ? platform::KeyGap::waylandSession
                                                                          : platform::KeyGap::heldByOther);
        else
            platform::setCaptureKeyGap(platform::KeyGap::none);
        workspace::ShortcutsView pane;
        QWidget *line = pane.findChild<QWidget *>(QStringLiteral("kdeAction"));
        EXPECT_EQ(line != nullptr, c.line) << c.name;
        if (line) {
            const QLabel *text = line->findChild<QLabel *>();
            ASSERT_TRUE(text);
            EXPECT_TRUE(text->text().contains(QStringLiteral("KDE 시스템 설정의 단축키"))) << text->text().toStdString();
            EXPECT_TRUE(text->text().contains(QStringLiteral("‘담아두기’ 동작")));
        }
    }
    // KRunner named as the holder: the pane names it and the app's own action in the settings.
    qputenv("XDG_SESSION_TYPE", "wayland");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    platform::setCaptureKeyGap(platform::KeyGap::heldByOther);
    platform::setCaptureKeyHolder(QStringLiteral("KRunner"));
    {
        workspace::ShortcutsView pane;
        QWidget *line = pane.findChild<QWidget *>(QStringLiteral("kdeAction"));
        ASSERT_TRUE(line);
        const QString text = line->findChild<QLabel *>()->text();
        EXPECT_TRUE(text.startsWith(QStringLiteral("KRunner에서 Alt+Space를"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("‘varno 담아두기’ 동작")));
        EXPECT_FALSE(pane.findChild<QWidget *>(QStringLiteral("captureCommand"))) << "Plasma's line says it";
    }
    platform::setCaptureKeyHolder(QString());
    platform::setCaptureKeyGap(platform::KeyGap::none);
    qunsetenv("XDG_SESSION_TYPE");
    qunsetenv("XDG_CURRENT_DESKTOP");
}

// Where another program holds Alt+Space and no desktop binding stands in, the pane names the
// command to bind in the desktop's settings, as the one-time notice did; not where the key works
// or the desktop gave capture a chord of its own.
TEST(ShortcutsCommand, ThePaneNamesTheCommandWhereTheKeyIsHeld)
{
    const struct {
        const char *name;
        const char *session, *desktop;
        platform::KeyGap gap;
        const char *chord;
        bool line;
    } cases[] = {
        {"X11, another program holds it", "x11", "XFCE", platform::KeyGap::heldByOther, "", true},
        {"a Wayland desktop without global keys", "wayland", "sway", platform::KeyGap::waylandSession, "", true},
        {"the key works", "x11", "XFCE", platform::KeyGap::none, "", false},
        {"the desktop gave capture a chord", "wayland", "KDE", platform::KeyGap::none, "Meta+Space", false},
    };
    for (const auto &c : cases) {
        qputenv("XDG_SESSION_TYPE", c.session);
        qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        platform::setCaptureKeyGap(c.gap);
        platform::setDesktopCaptureChord(QString::fromLatin1(c.chord));
        workspace::ShortcutsView pane;
        QWidget *line = pane.findChild<QWidget *>(QStringLiteral("captureCommand"));
        EXPECT_EQ(line != nullptr, c.line) << c.name;
        if (line) {
            auto *command = line->findChild<QLabel *>(QStringLiteral("captureCommandText"));
            ASSERT_TRUE(command) << c.name;
            EXPECT_EQ(command->text(), QStringLiteral("varno --capture")) << c.name;
        }
    }
    platform::setDesktopCaptureChord(QString());
    platform::setCaptureKeyGap(platform::KeyGap::none);
    qunsetenv("XDG_SESSION_TYPE");
    qunsetenv("XDG_CURRENT_DESKTOP");
}

} // namespace
