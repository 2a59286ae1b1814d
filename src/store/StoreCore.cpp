// Store core: publication, debounced and quiet saves, the save worker, loading
// with recovery, start-up migrations and repairs, toasts.

#include "store/Store.h"

#include "model/Accent.h"
#include "model/AppPaths.h"
#include "model/Clock.h"
#include "model/Exact.h"
#include "model/Memo.h"
#include "model/Text.h"
#include "store/FileOps.h"
#include "store/Scheduler.h"
#include "store/SerialQueue.h"
#include "store/StatePreload.h"
#include "store/StoreText.h"
#include "store/UndoMerge.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <atomic>
#include <mutex>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using namespace varno;

namespace {

void logLine(const QString &text)
{
    qInfo().noquote() << text;
}

const QString kStateFileName = u"state.json"_s;

// What tells one version of a file from another without reading it; `exists` is false where stat
// found none. A plain value, not an optional: GCC's Release build lost track of such an optional's
// engaged flag and warned of its size being read uninitialized.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    bool operator==(const FileStamp &o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size
            && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileStamp stampOf(const QString &path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return FileStamp{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

} // namespace

// Shared between the main thread and the save worker.
struct Store::SaveShared
{
    std::atomic<quint64> writes{0};
    std::mutex lock;
    QString sidePath; // where a blocked run keeps its state; set by the worker

    // The save worker's own: what it last put on disk, and where, as the file stood after.
    struct Written {
        AppState state;
        QString path;
        FileStamp stamp;
    };
    std::optional<Written> last;
    qsizetype lastBytes = 0; // the size of the last encoding
};

Store::Store(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_saveShared(std::make_shared<SaveShared>())
    , m_saveQueue(std::make_unique<SerialQueue>("varno.store.save"))
{
    if (m_options.scheduler) {
        m_scheduler = m_options.scheduler;
    } else {
        m_ownScheduler = std::make_unique<QtScheduler>();
        m_scheduler = m_ownScheduler.get();
    }

    m_folder = m_options.folder.isEmpty() ? AppPaths::dir() : m_options.folder;
    QDir().mkpath(m_folder);
    m_url = m_folder + u'/' + kStateFileName;
    // Temporary files of a save that was cut off (crash, power loss) are useless now.
    const QStringList leftovers = QDir(m_folder).entryList({u".state.json.tmp-*"_s}, QDir::Files | QDir::Hidden);
    for (const QString &name : leftovers)
        QFile::remove(m_folder + u'/' + name);

    // Photos first, as the state's users may ask for them at once.
    // Asked of a file that is not there, the image reader still loads every image plugin.
    if (const QString avatar = m_folder + u"/avatar.png"_s; QFileInfo::exists(avatar)) {
        if (auto photo = loadPictureFile(avatar))
            m_myPhoto = *photo;
    }
    m_memberPhotos = loadMemberPhotos(m_folder);

    Loaded loaded = load(m_url);
    m_s = std::move(loaded.state);
    m_lastActiveAt = m_s.lastActiveAt;
    m_reminderActive = m_s.reminderActive;
    m_reminderFor = m_s.reminderFor;
    m_savesBlocked = loaded.blockSaves;

    healUserName();
    setAccent(m_s.accent);
    if (m_s.version < 3) {
        migrateMemos();
        AppState w = m_s;
        w.version = 3;
        setS(std::move(w));
    }
    if (m_s.version <= 3)
        renameFormerInbox();
    healStrayFolders();
    healNowCard();

    if (loaded.note) {
        QPointer<Store> self(this);
        const QString note = *loaded.note;
        m_scheduler->after(0, [self, note] {
            if (self)
                self->showToast(note, 10);
        });
    }
}

Store::~Store()
{
    // A change made after the last save (an editor committing as the window goes) is written
    // now rather than dropped with the waiting save.
    if (m_saveWork != 0 || m_quietWork != 0)
        saveNow();
    m_scheduler->cancel(m_toastWork);
    // m_saveQueue finishes what was queued and joins before the rest goes.
    m_saveQueue.reset();
}

QDateTime Store::now() const
{
    return m_options.clock ? m_options.clock->currentTime() : Clock::now();
}

Card Store::newCard(const QString &text) const
{
    Card c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.createdAt = now();
    return c;
}

// ---------------------------------------------------------------- publication

void Store::setS(AppState state)
{
    m_s = std::move(state);
    Q_EMIT changed();
    scheduleSave();
    setAccent(m_s.accent);
}

void Store::setLastActiveAt(const QDateTime &t)
{
    m_lastActiveAt = t;
    quietChanged();
}

void Store::setReminderActive(double seconds)
{
    m_reminderActive = seconds;
    quietChanged();
}

void Store::setReminderFor(const std::optional<QDateTime> &t)
{
    m_reminderFor = t;
    quietChanged();
}

void Store::showToast(const QString &text, double seconds)
{
    m_toast = text;
    Q_EMIT toastChanged();
    m_scheduler->cancel(m_toastWork);
    QPointer<Store> self(this);
    m_toastWork = m_scheduler->after(seconds, [self] {
        if (!self)
            return;
        self->m_toastWork = 0;
        self->m_toast.clear();
        Q_EMIT self->toastChanged();
    });
}

// ---------------------------------------------------------------- saving

void Store::scheduleSave()
{
    // A short save already waiting takes this write along.
    if (m_saveSoon && m_saveWork != 0)
        return;
    m_scheduler->cancel(m_saveWork);
    QPointer<Store> self(this);
    m_saveWork = m_scheduler->after(m_options.saveDelay, [self] {
        if (!self)
            return;
        self->m_saveWork = 0;
        self->saveNow();
    });
}

void Store::saveWithin(double seconds)
{
    if (m_saveSoon && m_saveWork != 0)
        return;
    seconds = qMin(seconds, m_options.saveDelay);
    if (seconds <= 0) {
        saveNow();
        return;
    }
    m_scheduler->cancel(m_saveWork);
    m_saveSoon = true;
    QPointer<Store> self(this);
    m_saveWork = m_scheduler->after(seconds, [self] {
        if (!self)
            return;
        self->m_saveWork = 0;
        self->saveNow();
    });
}

void Store::quietChanged()
{
    if (m_quietWork != 0)
        return; // the waiting quiet save takes the newer values along
    QPointer<Store> self(this);
    m_quietWork = m_scheduler->after(m_options.quietDelay, [self] {
        if (!self)
            return;
        self->m_quietWork = 0;
        self->saveNow();
    });
}

void Store::saveNow(AfterSave afterWrite)
{
    m_scheduler->cancel(m_saveWork);
    m_saveWork = 0;
    m_saveSoon = false;
    m_scheduler->cancel(m_quietWork);
    m_quietWork = 0;

    // Only the copy is made here; its lists are shared until someone changes them.
    AppState snapshot = m_s;
    snapshot.lastActiveAt = m_lastActiveAt;
    snapshot.reminderActive = m_reminderActive;
    snapshot.reminderFor = m_reminderFor;

    m_saveQueue->async([snapshot = std::move(snapshot), url = m_url, folder = m_folder, shared = m_saveShared,
                        blocked = m_savesBlocked, beforeWrite = m_options.beforeWrite,
                        afterWrite = std::move(afterWrite)] {
        if (beforeWrite)
            beforeWrite();
        const bool written = writeState(snapshot, url, folder, *shared, blocked);
        if (written)
            shared->writes.fetch_add(1);
        if (afterWrite)
            afterWrite(written);
    });
}

bool Store::writeState(const AppState &snapshot, const QString &url, const QString &folder, SaveShared &shared,
                       bool blocked)
{
    QString target = url;
    if (blocked) {
        std::lock_guard guard(shared.lock);
        target = shared.sidePath; // empty until the first write beside state.json
    }
    // A save with nothing new (the quit saves once for the team and once for itself) writes nothing,
    // as long as the file is still the one written last: one removed or replaced is written again.
    const FileStamp onDisk = target.isEmpty() ? FileStamp{} : stampOf(target);
    if (shared.last && onDisk.exists && shared.last->path == target && onDisk == shared.last->stamp
        && exact::same(shared.last->state, snapshot))
        return true;

    // Room for a little more than the file holds now: the buffer then grows once at most.
    const qsizetype expected = shared.lastBytes > 0 ? shared.lastBytes : onDisk.exists ? qsizetype(onDisk.size) : 0;
    const Result<QByteArray> bytes = encodeState(snapshot, expected + expected / 16);
    if (!bytes) {
        logLine(u"[varno] state.json 을 저장하지 못했습니다: "_s + bytes.error());
        return false;
    }
    shared.lastBytes = bytes->size();
    const auto remember = [&](const QString &path) {
        if (const FileStamp stamp = stampOf(path); stamp.exists)
            shared.last = SaveShared::Written{snapshot, path, stamp};
        else
            shared.last.reset();
    };
    if (!blocked) {
        const fileops::Result r = fileops::atomicWrite(url, *bytes);
        if (!r.ok) {
            shared.last.reset();
            logLine(u"[varno] state.json 을 저장하지 못했습니다: "_s + r.error);
            return false;
        }
        remember(url);
        return true;
    }
    // The unreadable state.json stays as it was; this run's work goes beside it.
    if (target.isEmpty()) {
        QString error;
        const QString base = u"state-이번실행-"_s + QString::number(Clock::now().toSecsSinceEpoch());
        const QString name = fileops::writeNewFile(folder, base, u".json"_s, *bytes, &error);
        if (name.isEmpty()) {
            logLine(u"[varno] 이번 실행의 기록을 저장하지 못했습니다: "_s + error);
            return false;
        }
        {
            std::lock_guard guard(shared.lock);
            shared.sidePath = folder + u'/' + name;
        }
        remember(folder + u'/' + name);
        logLine(u"[varno] state.json 대신 "_s + name + u" 에 이번 실행의 기록을 저장합니다."_s);
        return true;
    }
    const fileops::Result r = fileops::atomicWrite(target, *bytes);
    if (!r.ok) {
        shared.last.reset();
        logLine(u"[varno] 이번 실행의 기록을 저장하지 못했습니다: "_s + r.error);
        return false;
    }
    remember(target);
    return true;
}

void Store::saveNowAndWait(AfterSave afterWrite)
{
    saveNow(std::move(afterWrite));
    m_saveQueue->drain();
}

QString Store::sideFilePath() const
{
    std::lock_guard guard(m_saveShared->lock);
    return m_saveShared->sidePath;
}

quint64 Store::completedWrites() const
{
    return m_saveShared->writes.load();
}

// ---------------------------------------------------------------- loading

Store::Loaded Store::load(const QString &stateFile)
{
    Loaded result;
    QString error;
    // Read already, while the process started, or now.
    std::optional<PreloadedState> pre = StatePreload::take(stateFile);
    if (!pre) {
        QByteArray bytes;
        pre.emplace();
        pre->status = fileops::readWhole(stateFile, &bytes, &pre->error);
        if (pre->status == fileops::ReadStatus::Ok)
            pre->decoded = decodeState(bytes);
    }
    error = pre->error;
    switch (pre->status) {
    case fileops::ReadStatus::Missing:
        return result;
    case fileops::ReadStatus::Failed:
        logLine(u"[varno] state.json 을 열지 못했습니다. 이번 실행에서는 저장하지 않습니다."_s);
        result.note = u"이전 기록을 열지 못했습니다. 원본을 지키기 위해 이번 실행에서는 저장하지 않습니다."_s;
        result.blockSaves = true;
        return result;
    case fileops::ReadStatus::Ok:
        break;
    }

    Result<AppState> &decoded = *pre->decoded;
    if (decoded) {
        result.state = std::move(*decoded);
        return result;
    }

    // Keep the unreadable file under a recovery name; never over an earlier one.
    const QFileInfo info(stateFile);
    const QString base = u"state-복구용-"_s + QString::number(Clock::now().toSecsSinceEpoch());
    const QString name = fileops::moveToFreeName(stateFile, info.absolutePath(), base, u".json"_s, &error);
    if (!name.isEmpty()) {
        logLine(u"[varno] state.json 을 읽지 못해 "_s + name + u" 로 옮겨 두었습니다."_s);
        result.note = u"이전 기록을 읽지 못했습니다. 원본은 "_s + name + u" 로 남겨 두었습니다."_s;
        return result;
    }
    logLine(u"[varno] state.json 을 읽지도 옮기지도 못했습니다: "_s + error);
    result.note = u"이전 기록을 읽지 못했습니다. 원본을 지키기 위해 이번 실행에서는 저장하지 않습니다."_s;
    result.blockSaves = true;
    return result;
}

// ---------------------------------------------------------------- migrations and repairs

void Store::migrateMemos()
{
    {
        AppState w = m_s;
        for (Card &c : w.inbox)
            c.note = Memo::fromLegacy(c.note);
        setS(std::move(w));
    }
    {
        AppState w = m_s;
        for (Card &c : w.trash)
            c.note = Memo::fromLegacy(c.note);
        setS(std::move(w));
    }
    const QStringList names = m_s.folders.keys();
    for (const QString &name : names) {
        AppState w = m_s;
        if (QList<Card> *cards = w.folders.find(name))
            for (Card &c : *cards)
                c.note = Memo::fromLegacy(c.note);
        setS(std::move(w));
    }
    {
        AppState w = m_s;
        for (HistoryItem &h : w.history)
            h.context = Memo::fromLegacy(h.context);
        setS(std::move(w));
    }
    if (m_s.now) {
        AppState w = m_s;
        w.now->context = Memo::fromLegacy(w.now->context);
        setS(std::move(w));
    }
}

void Store::renameFormerInbox()
{
    if (m_s.now && !m_s.now->isTeam() && storetext::same(m_s.now->folder, kFormerInboxName)) {
        AppState w = m_s;
        w.now->folder = kInboxName;
        setS(std::move(w));
    }
    {
        AppState w = m_s;
        for (HistoryItem &h : w.history)
            if (!h.teamCardID && storetext::same(h.folder, kFormerInboxName))
                h.folder = kInboxName;
        setS(std::move(w));
    }
    AppState w = m_s;
    w.version = 4;
    setS(std::move(w));
}

void Store::healStrayFolders()
{
    const QStringList keys = m_s.folders.keys();
    for (const QString &key : keys) {
        if (storetext::listed(m_s.folderOrder, key))
            continue;
        {
            AppState w = m_s;
            const QList<Card> cards = w.folders.value(key);
            for (Card c : cards) {
                c.filedAt.reset();
                w.inbox.append(std::move(c));
            }
            setS(std::move(w));
        }
        AppState w = m_s;
        w.folders.remove(key);
        setS(std::move(w));
    }
}

void Store::healNowCard()
{
    if (!m_s.now || m_s.now->isTeam())
        return;
    if (m_s.now->cardID && card(*m_s.now->cardID))
        return;

    const QString title = m_s.now->title;
    std::optional<QUuid> found;
    for (const Card &c : m_s.inbox) {
        if (storetext::same(c.text, title)) {
            found = c.id;
            break;
        }
    }
    if (!found) {
        for (const QString &name : m_s.folderOrder) {
            const QList<Card> *cards = m_s.folders.find(name);
            if (!cards)
                continue;
            for (const Card &c : *cards) {
                if (storetext::same(c.text, title)) {
                    found = c.id;
                    break;
                }
            }
            if (found)
                break;
        }
    }
    if (found) {
        AppState w = m_s;
        w.now->cardID = found;
        setS(std::move(w));
        return;
    }

    Card c = newCard(title);
    c.note = m_s.now->context;
    const QString label = m_s.now->folderLabel();
    {
        AppState w = m_s;
        if (!storetext::same(label, kInboxName) && storetext::listed(w.folderOrder, label)) {
            c.filedAt = now();
            w.folders[label].prepend(c);
        } else {
            w.inbox.prepend(c);
        }
        setS(std::move(w));
    }
    AppState w = m_s;
    w.now->cardID = c.id;
    setS(std::move(w));
}
