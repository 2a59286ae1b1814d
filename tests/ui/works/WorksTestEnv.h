/*
 * Sets up an onboarded app state for screen tests. The constructor seeds a copy of the state,
 * writes it back, then points env at the store and ui. Tests change state later through edit, and
 * requests to open the capture collect in opened. The object must stay where it was built, since
 * env and the callback point into it.
 */
#pragma once
// A store on a temporary folder with a fixed clock, a navigation state and the environment the
// screens read.
#include "app/UIState.h"
#include "model/AppState.h"
#include "model/Clock.h"
#include "store/Store.h"
#include "app/CapturePreset.h"
#include "ui/parts/ScreenEnv.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

struct WorksTestEnv {
    explicit WorksTestEnv(const std::function<void(AppState &)> &seed = {},
                              QDateTime now = QDateTime(QDate(2026, 3, 9), QTime(10, 30)))
        : clock(now), scoped(clock)
    {
        StoreOptions o;
        o.folder = dir.path();
        o.clock = &clock;
        o.userName = [] { return QStringLiteral("민지"); };
        store = std::make_unique<Store>(o);
        AppState s = store->s();
        s.onboarded = true;
        s.userName = QStringLiteral("민지");
        // Runs after the defaults, so a test can override them.
        if (seed)
            seed(s);
        store->setS(s);
        env.store = store.get();
        env.ui = &ui;
        ui.onOpenCapture = [this](std::optional<varno::CapturePreset> p) { opened.push_back(p); };
    }

    void edit(const std::function<void(AppState &)> &f)
    {
        AppState s = store->s();
        f(s);
        store->setS(s);
    }

    QTemporaryDir dir;
    // Declared before scoped and store, which use it, so it outlives both.
    FakeClock clock;
    ScopedClock scoped;
    std::unique_ptr<Store> store;
    varno::UIState ui;
    varno::ScreenEnv env;
    std::vector<std::optional<varno::CapturePreset>> opened;
};

// A card made at `at` (never read).
inline Card cardAt(const QString &text, const QDateTime &at, const QString &note = {})
{
    Card c = Card::create(text);
    c.createdAt = at;
    c.note = note;
    return c;
}


