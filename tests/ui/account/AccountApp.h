#pragma once
// One user's window for the account screens: a store and team sync (on whatever backend the
// test gives), the navigation state, the account pane and the team-flow overlay over it.

#include "team/TeamPeer.h"

#include "app/UIState.h"
#include "ui/account/AccountPane.h"
#include "ui/account/SignInSheets.h"
#include "ui/account/TeamFlowOverlay.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/support.h"
#include "ui/text/RuledField.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace varno;

namespace accounttest {

using teamtest::Peer;

struct App {
    std::unique_ptr<Peer> peer;
    varno::UIState ui;
    varno::parts::ScreenEnv env;
    std::unique_ptr<QWidget> window;
    varno::account::AccountPane *pane = nullptr;
    varno::account::TeamFlowOverlay *overlay = nullptr;

    App(const QString &name, const QString &folder, Peer::MakeClient make)
    {
        peer = std::make_unique<Peer>(name, folder, std::move(make));
        peer->open();
        env.store = peer->store.get();
        env.ui = &ui;
        env.team = peer->sync.get();
        window = std::make_unique<QWidget>();
        window->resize(900, 760);
        auto *v = new QVBoxLayout(window.get());
        v->setContentsMargins(0, 0, 0, 0);
        pane = new varno::account::AccountPane(env, nullptr, window.get());
        v->addWidget(pane);
        overlay = varno::account::makeTeamFlowOverlay(env, window.get());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~App()
    {
        window.reset();
        peer.reset();
    }

    Store &store() { return *peer->store; }
    varno::team::TeamSync &sync() { return *peer->sync; }

    template <typename W = QWidget>
    W *find(const QString &name, QWidget *in = nullptr) const
    {
        // A rebuilt pane keeps its old widgets until they are deleted: prefer the one on show.
        const QList<W *> all = (in ? in : window.get())->template findChildren<W *>(name);
        for (W *w : all)
            if (w->isVisible())
                return w;
        return all.value(0, nullptr);
    }
    template <typename W = QWidget>
    W *inCard(const QString &name) const
    {
        return overlay->card() ? overlay->card()->findChild<W *>(name) : nullptr;
    }
    QString flowCard() const { return overlay->card() ? overlay->card()->objectName() : QString(); }
};

inline void click(QWidget *w)
{
    ASSERT_NE(w, nullptr);
    // A widget added to a shown layout is shown by a queued call, so a rebuilt row can be found
    // a turn of the event loop before it is on show.
    const QPointer<QWidget> p(w);
    ASSERT_TRUE(waitFor([&] { return !p || p->isVisible(); })) << w->objectName().toStdString();
    ASSERT_TRUE(p) << "deleted before it was shown";
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

inline void key(QWidget *w, Qt::Key k)
{
    QTest::keyClick(w, k);
}

// Sends a code to `email` through the real sheet, reads it with `code`, types it in.
inline bool signInThroughSheet(App &app, const QString &email, const std::function<QString(const QString &)> &code)
{
    auto *address = app.inCard<text::RuledField>(QStringLiteral("address"));
    if (!address)
        return false;
    address->setFocus();
    address->setText(email);
    QTest::keyClick(address, Qt::Key_Return);
    if (!waitFor([&] { return app.sync().linkSentTo().has_value() || app.sync().loginError().has_value(); }, 20000)
        || !app.sync().linkSentTo())
        return false;
    auto *field = app.inCard<text::RuledField>(QStringLiteral("codeField"));
    if (!field || !waitFor([&] { return field->isVisible(); }))
        return false;
    QTest::keyClicks(field, code(email));
    return waitFor([&] { return app.sync().email().has_value() && !app.sync().busy(); }, 20000);
}

} // namespace accounttest
