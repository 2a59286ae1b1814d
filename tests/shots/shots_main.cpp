// Usage: ui_shots <out-dir> [group ...]   (no group: every group)
#include "shots/ShotRegistry.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <map>
#include <string>

using namespace varno;

namespace shots {

namespace {
// A local static is built on first use, so groups can register from static initialisers in other
// files, whatever order those run in.
std::map<std::string, Group> &groups()
{
    static std::map<std::string, Group> g;
    return g;
}
} // namespace

// Registering a name twice replaces the earlier group. The return value lets a call initialise a
// variable.
int add(const char *name, Group group)
{
    groups()[name] = std::move(group);
    return 0;
}

void Context::save(QWidget *w, const QString &name) const
{
    QApplication::processEvents();
    w->grab().save(QDir(out).filePath(name + QStringLiteral(".png")));
}

// The result of the wait is dropped, so a window that is never exposed delays the run but does not
// stop it.
void Context::show(QWidget *w, int width, int height) const
{
    w->resize(width, height);
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
    QApplication::processEvents();
}

} // namespace shots

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    shots::Context ctx;
    ctx.out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(ctx.out);
    Brand::loadFonts();
    QStringList wanted;
    for (int i = 2; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    // The map is sorted, so groups run in name order, not in the order given. Unknown names are
    // ignored.
    for (auto &[name, group] : shots::groups()) {
        if (!wanted.isEmpty() && !wanted.contains(QString::fromStdString(name)))
            continue;
        group(ctx);
    }
    return 0;
}
