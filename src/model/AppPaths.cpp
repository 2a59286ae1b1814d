/*
 * Works out the folder for local files once and hands the same path to later callers. The first
 * dir() picks a parent, lets prepare() rename or create the folder, stores the path and then
 * raises a flag; calls after that skip the lock. Setting a test parent lowers the flag, so the
 * next call repeats the work.
 */
#include "model/AppPaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

std::mutex g_lock;
std::atomic<bool> g_ready{false};
QString g_dir;
QString g_testParent;

// Files, folders and dangling links all count: the test is "is anything there".
bool anythingAt(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString AppPaths::prepare(const QString &parent)
{
    const QString newName = u"varno"_s;
    const QString oldName = u"Ormyn"_s;
    const QString target = parent + u'/' + newName;
    const QString former = parent + u'/' + oldName;

    // rename() can replace an empty folder at the target, so anything already there blocks the
    // move and the former folder stays where it is.
    if (!anythingAt(target) && anythingAt(former)) {
        if (std::rename(QFile::encodeName(former).constData(), QFile::encodeName(target).constData()) == 0) {
            qInfo().noquote() << (u"[varno] 예전 폴더("_s + oldName + u")를 "_s + newName + u" 로 옮겼습니다."_s);
        } else {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            qInfo().noquote() << (u"[varno] 예전 폴더를 옮기지 못했습니다: "_s + reason);
        }
    }
    QDir().mkpath(target); // a failure shows up on the first write into it
    return target;
}

QString AppPaths::dir()
{
    // Acquire pairs with the release store below: a thread that sees true also sees the finished
    // g_dir.
    if (g_ready.load(std::memory_order_acquire))
        return g_dir;
    std::lock_guard<std::mutex> guard(g_lock);
    // Tested again under the lock, since another thread may have done the work while this one
    // waited.
    if (!g_ready.load(std::memory_order_relaxed)) {
        QString parent = g_testParent;
        if (parent.isEmpty()) {
            parent = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
            if (parent.isEmpty())
                parent = QDir::homePath() + u"/.local/share"_s;
        }
        g_dir = prepare(parent);
        g_ready.store(true, std::memory_order_release);
    }
    return g_dir;
}

void AppPaths::setParentForTesting(const QString &parent)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_testParent = parent;
    g_ready.store(false, std::memory_order_release);
}
