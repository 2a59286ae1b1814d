#pragma once
// The composed application in a window of a given size at the screen's corner, shown, and the
// small makings of the list tests that run in it.
#include "app/AppDelegate.h"
#include "app/UIState.h"
#include "store/Store.h"
#include "support/RealApp.h"
#include "support/Wait.h"
#include "ui/workspace/Sidebar.h"
#include "ui/workspace/WorkspaceView.h"

#include <QScrollArea>
#include <QDateTime>
#include <QList>
#include <QSize>
#include <QTest>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

namespace testapp {

struct SizedApp {
    explicit SizedApp(QSize size)
    {
        EXPECT_TRUE(real.seed(kOnboarded));
        app = &real.launch();
        window = app->window();
        window->move(0, 0);
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(testwait::until([&] { return window->size() == size; }));
    }

    Store &store() const { return app->store(); }
    varno::UIState &ui() const { return app->ui(); }
    template <class T> T *shown() const
    {
        auto *w = window->findChild<T *>();
        return w && w->isVisible() ? w : nullptr;
    }

    RealApp real;
    varno::AppDelegate *app = nullptr;
    QWidget *window = nullptr;
};

// A card made `daysAgo` days ago.
inline Card dated(const QString &text, int daysAgo)
{
    Card c = Card::create(text);
    c.createdAt = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    return c;
}

// A card's id as the lists key their rows.
inline QString keyOf(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

// Twelve teams, the first of them active and none folded, in the works pane's sidebar: their ids
// in order.
inline QList<QUuid> openTeamsSidebar(SizedApp &t)
{
    AppState s = t.store().s();
    s.teams.clear();
    QList<QUuid> ids;
    for (int i = 0; i < 12; ++i) {
        s.teams.append(Team::create(QStringLiteral("팀 %1").arg(i + 1)));
        ids.append(s.teams.back().id);
    }
    s.activeTeamID = s.teams.front().id;
    s.teamEnabled = true;
    t.store().setS(s);
    t.ui().setCollapsedTeams({});
    t.ui().go(varno::Pane::works);
    return ids;
}

// The sidebar's scrolled rows; null while it is not there.
inline QAbstractScrollArea *sidebarRows(SizedApp &t)
{
    auto *w = t.window->findChild<varno::workspace::WorkspaceView *>();
    return w && w->sidebar() ? w->sidebar()->rows() : nullptr;
}

} // namespace testapp
