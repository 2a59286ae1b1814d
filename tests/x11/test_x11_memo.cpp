// The memo of a card's panel and of the now item's panel in the real application window, under a
// window manager, through the real pointer and keyboard: a format button of the pill pressed
// while the memo is being edited keeps the memo edited, so the keys typed next go into it and
// into state.json.
#include "support/Wait.h"
#include "model/AppState.h"
#include "store/Store.h"
#include "support/SuiteDesktop.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "ui/now/NowView.h"
#include "ui/doc/DocPanel.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/MemoFocus.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;

// A loaded machine runs the application and the window manager many times slower: the
// deadline is ten times what an idle one needs, and a passing run never waits for it.

namespace {

enum class Panel { card, now };

void clickOn(QWidget *w, QPoint local)
{
    QString why;
    ASSERT_TRUE(testpointer::reach(w, local, 1000, &why)) << why.toStdString();
    ASSERT_TRUE(testpointer::click());
}

void type(const QString &text)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                            QStringLiteral("40"), text}),
              0);
}

class MemoPillX11 : public testdesk::OnOneDesktop<::testing::TestWithParam<Panel>> {
protected:
    void launch()
    {
        ASSERT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
        app->window()->resize(940, 706);
        app->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
        Store &store = app->store();
        if (GetParam() == Panel::card) {
            const std::optional<Card> card = store.addToInbox(QStringLiteral("여행 계획"));
            ASSERT_TRUE(card);
            cardID = card->id;
            app->ui().setPane(Pane::works);
            app->ui().setOpenNote(cardID);
            WAIT_FOR((panel = app->window()->findChild<doc::DocPanel *>(QStringLiteral("worksDocPanel"))) &&
                         panel->isVisible() && panel->memoArea(),
                     5000);
        } else {
            store.startNow(QStringLiteral("기획안"), kInboxName, QString());
            app->ui().go(Pane::now);
            app->ui().setNowDetail(true);
            WAIT_FOR((panel = findNowPanel()) && panel->isVisible() && panel->memoArea(), 5000);
        }
    }

    doc::DocPanel *findNowPanel() const
    {
        auto *view = app->window()->findChild<now::NowView *>();
        return view ? view->findChild<doc::DocPanel *>() : nullptr;
    }

    QString memo() const
    {
        const AppState &s = app->store().s();
        if (GetParam() == Panel::card)
            return app->store().card(cardID) ? app->store().card(cardID)->note : QString();
        return s.now ? s.now->context : QString();
    }

    // The memo as state.json has it once the store has written.
    QString memoOnDisk() const
    {
        app->store().saveNowAndWait();
        QFile f(real.dir.filePath(QStringLiteral("state.json")));
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("(no state.json)");
        const QJsonObject s = QJsonDocument::fromJson(f.readAll()).object();
        if (GetParam() == Panel::now)
            return s.value("now").toObject().value("context").toString();
        for (const QJsonValue &c : s.value("inbox").toArray())
            if (c.toObject().value("text").toString() == QStringLiteral("여행 계획"))
                return c.toObject().value("note").toString();
        return QStringLiteral("(no card)");
    }

    void setMemo(const QString &t)
    {
        if (GetParam() == Panel::card)
            app->store().updateNote(cardID, t);
        else
            app->store().updateNowContext(t);
    }

    text::MemoToolPill *pill() const
    {
        for (text::MemoToolPill *p : panel->findChildren<text::MemoToolPill *>())
            if (p->isVisible())
                return p;
        return nullptr;
    }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    QPointer<doc::DocPanel> panel;
    QUuid cardID;
};

TEST_P(MemoPillX11, KeysTypedAfterAFormatButtonGoIntoTheMemo)
{
    launch();
    const struct {
        Memo::Kind kind;
        const char *typed;
    } cases[] = {
        {Memo::Kind::check, "- [ ] ab"}, {Memo::Kind::bullet, "- ab"}, {Memo::Kind::num, "1. ab"},
        {Memo::Kind::h1, "# ab"},        {Memo::Kind::h2, "## ab"},    {Memo::Kind::h3, "### ab"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Each button from an empty memo that is not being edited yet.
        text::MemoFocus::shared().reset();
        setMemo(QString());
        WAIT_FOR(!text::MemoFocus::shared().active() && !pill(), 2000);
        text::MemoTextView *view = panel->memoArea()->editor()->view();
        WAIT_FOR(view->toPlainText().isEmpty(), 2000);
        clickOn(view, QPoint(12, view->height() / 2));
        WAIT_FOR(view->hasFocus() && pill(), 2000);
        text::MemoToolButton *button = pill()->button(c.kind);
        ASSERT_NE(button, nullptr);
        clickOn(button, button->rect().center());
        WAIT_FOR(view->caretMarker().kind == c.kind, 2000);
        type(QStringLiteral("ab"));
        WAIT_FOR(memo() == QString::fromUtf8(c.typed), 3000) << " the memo reads " << memo().toStdString();
        EXPECT_EQ(memoOnDisk().toStdString(), c.typed);
        // Still being edited: the pill stays for the next line.
        EXPECT_TRUE(view->hasFocus());
        EXPECT_NE(pill(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, MemoPillX11, ::testing::Values(Panel::card, Panel::now),
                         [](const auto &info) { return info.param == Panel::card ? "card" : "now"; });

} // namespace
