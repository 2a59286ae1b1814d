// A line typed right after the capture key, in the composed application under openbox with the
// real key grab, when an earlier showing left a line unsaved: the card holds exactly what was
// typed, never the older line in front of it, and the older line stays offered beside the field.
#include "platform/X11.h"
#include "support/CaptureDesk.h"
#include "support/TypeAtOnce.h"
#include "support/Wait.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;
using namespace testterm;

namespace {

class CaptureDraftsX11 : public testapp::CaptureDesk {
protected:
    QStringList offered() const
    {
        QStringList out;
        for (const capture::CaptureModel::Draft &d : panel->model().drafts())
            out << d.text;
        return out;
    }
    // The key, a line typed once the panel has the keyboard, the key again: the line is kept.
    void leaveDraft(LineTerm &term, const QString &line)
    {
        term.activate();
        xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
        WAIT_FOR(panel->panelVisible() && panel->panelWindow()->isActiveWindow(), 3000);
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), line});
        WAIT_FOR(panel->model().text() == line, 3000);
        xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
        WAIT_FOR(!panel->panelVisible(), 3000);
    }
};

TEST_F(CaptureDraftsX11, ALineTypedAfterTheKeyIsSavedAsTypedAndTheDraftStaysOffered)
{
    LineTerm term;
    term.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    struct Row {
        const char *what;
        QStringList before; // xdotool's steps between the key and the line
    };
    const Row rows[] = {
        {"typed at once", {}},
        {"typed after a pause", words({"sleep", "0.5"})},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        leaveDraft(term, QStringLiteral("mid line r6"));
        ASSERT_EQ(offered().value(0), QStringLiteral("mid line r6"));
        term.activate();
        const QStringList cards = cardTexts(*app);
        const QString line = QStringLiteral("goes on %1").arg(r.before.isEmpty() ? 1 : 2);
        ASSERT_TRUE(startTyping(words({"key", "alt+space"}) + r.before + words({"type", "--delay", "1"}) + QStringList{line}));
        ASSERT_TRUE(testwait::until([&] { return !newCards(*app, cards).isEmpty(); }, 5000))
            << "no card; the panel has: " << panel->model().text().toStdString();
        ASSERT_TRUE(testwait::pastTimers(100)); // any second card would have come
        EXPECT_EQ(newCards(*app, cards), QStringList{line});
        EXPECT_EQ(panel->model().text(), QString());
        EXPECT_EQ(offered().value(0), QStringLiteral("mid line r6")) << "the older line is no longer offered";
        panel->dismiss();
        WAIT_FOR(!panel->panelVisible(), 3000);
    }
    EXPECT_EQ(term.linesBefore("marker"), QStringLiteral("marker\n")) << "keys meant for the panel reached the xterm";
}

// Seven rounds of the key, a line typed at once, the key: seven drafts offered, none glued to
// another and none gone, and the next line typed at once is saved as typed.
TEST_F(CaptureDraftsX11, RoundsOfTheKeyLeaveSeparateDrafts)
{
    LineTerm term;
    term.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    const QStringList cards = cardTexts(*app);
    QStringList expected;
    for (int i = 1; i <= 7; ++i) {
        SCOPED_TRACE(i);
        const QString line = QStringLiteral("draft%1").arg(i);
        term.activate();
        xdotool(words({"key", "alt+space", "type", "--delay", "1"}) + QStringList{line});
        WAIT_FOR(panel->panelVisible() && panel->model().text() == line, 3000);
        xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
        WAIT_FOR(!panel->panelVisible(), 3000);
        expected.prepend(line);
    }
    EXPECT_EQ(offered(), expected);
    term.activate();
    ASSERT_TRUE(startTyping(words({"key", "alt+space", "type", "--delay", "1", "note 8"})));
    ASSERT_TRUE(testwait::until([&] { return !newCards(*app, cards).isEmpty(); }, 5000))
        << "no card; the panel has: " << panel->model().text().toStdString();
    ASSERT_TRUE(testwait::pastTimers(100));
    EXPECT_EQ(newCards(*app, cards), QStringList{QStringLiteral("note 8")});
    EXPECT_EQ(offered(), expected);
    // The newest comes back with ↑ and is saved whole.
    xdotool({QStringLiteral("key"), QStringLiteral("Up")});
    WAIT_FOR(panel->model().text() == QStringLiteral("draft7"), 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    WAIT_FOR(saved(*app, QStringLiteral("draft7")), 3000);
    panel->dismiss();
}

// The key again while keys the X server already gave the panel wait to be read (the app busy a
// moment, or the desktop's word for the key handled first, as KDE's portal is): they are the
// line's, kept in its draft, never dropped with the panel.
TEST_F(CaptureDraftsX11, KeysGivenThePanelBeforeTheKeyAgainStayInItsDraft)
{
    LineTerm term;
    term.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    term.activate();
    xdotool(words({"key", "alt+space"}));
    WAIT_FOR(panel->panelVisible() && panel->panelWindow()->isActiveWindow(), 3000);
    xdotool(words({"type", "--delay", "20", "first"}));
    WAIT_FOR(panel->model().text() == QStringLiteral("first"), 3000);
    // Typed while this thread, the app's, waits for xdotool: none of it read when the key comes.
    xdotool(words({"type", "--delay", "1", " more"}));
    app->toggleCapture();
    WAIT_FOR(!panel->panelVisible(), 3000);
    EXPECT_EQ(offered().value(0), QStringLiteral("first more"));
    EXPECT_EQ(term.linesBefore("marker"), QStringLiteral("marker\n")) << "keys meant for the panel reached the xterm";

    // The same in the window.
    app->window()->show();
    app->window()->activateWindow();
    WAIT_FOR(platform::x11::activeWindow() == uint32_t(app->window()->windowHandle()->winId()), 5000);
    xdotool(words({"key", "alt+space"}));
    WAIT_FOR(panel->inApp(), 3000);
    xdotool(words({"type", "--delay", "20", "inside"}));
    WAIT_FOR(panel->model().text() == QStringLiteral("inside"), 3000);
    xdotool(words({"type", "--delay", "1", " too"}));
    app->toggleCapture();
    WAIT_FOR(!panel->inApp(), 3000);
    EXPECT_EQ(offered().value(0), QStringLiteral("inside too"));
}

} // namespace
