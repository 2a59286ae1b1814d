#include "root/NetModule.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace varno::net {

namespace {

// Beside the executable first (an installed copy, the build's own); then where the build put
// it, for test programs that start the composed application from elsewhere.
QStringList candidates()
{
    QStringList out;
    if (QCoreApplication::instance())
        out << QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kFileName));
#ifdef VARNO_NET_MODULE_BUILT
    out << QStringLiteral(VARNO_NET_MODULE_BUILT);
#endif
    return out;
}

const Api *open()
{
    QStringList tried;
    for (const QString &path : candidates()) {
        if (!QFileInfo::exists(path)) {
            tried << path;
            continue;
        }
        void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            tried << QString::fromLocal8Bit(::dlerror());
            continue;
        }
        using Entry = const Api *(*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(handle, kEntryName));
        const Api *found = entry ? entry() : nullptr;
        if (found && found->version == kApiVersion)
            return found; // stays open for the process's life
        tried << path + QStringLiteral(": not this build's module");
        ::dlclose(handle);
    }
    qWarning().noquote() << QStringLiteral("[varno] 네트워크 모듈을 열지 못했습니다 (팀과 업데이트 없이 실행합니다): ")
                                + tried.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace

const Api *api()
{
    static const Api *const opened = open();
    return opened;
}

} // namespace varno::net
