// Helper process for the durability test: saves the state in a tight loop until
// it is killed. Prints "saving" as the loop starts and "ready" once the first
// save is on disk.

#include "model/testing/LargeState.h"
#include "store/Store.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    StoreOptions options;
    options.folder = QString::fromLocal8Bit(argv[1]);
    options.userName = [] { return QStringLiteral("child"); };
    Store store(options);
    if (store.s().inbox.isEmpty()) {
        LargeStateShape shape;
        shape.folders = 10;
        shape.cards = 1500;
        shape.history = 300;
        shape.teams = 1;
        shape.teamCards = 50;
        AppState big = makeLargeState(shape);
        big.version = 4;
        store.setS(big);
    }
    for (int i = 0;; ++i) {
        AppState w = store.s();
        w.userEmail = QString::number(i);
        // The file's length changes from save to save.
        w.inbox[0].note = QString(i % 700, QLatin1Char('x'));
        store.setS(w);
        if (i == 0) {
            // The first write is queued: from here on the child does little but write.
            store.saveNow();
            std::puts("saving");
            std::fflush(stdout);
        }
        store.saveNowAndWait();
        if (i == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
