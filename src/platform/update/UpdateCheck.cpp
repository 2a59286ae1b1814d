/*
 * Holds the update state for display (phase, pending offer, last check, failure) and moves it
 * along as an updater reports. start builds the updater through the factory and keeps it only if
 * it starts; from then on the updater calls the user driver methods, and the user's wishes go back
 * through checkNow and acceptOffer. The two directions meet in m_updateReply: updateFound stores
 * it, acceptOffer uses it up, and updaterError and dismissInstallation drop it unanswered. Changes
 * to the state are announced by the setters through changed.
 */
#include "platform/update/UpdateCheck.h"

#include "store/Store.h"

#include <QDebug>
#include <QDir>
#include <QRegularExpression>

#include <cmath>

namespace varno::update {

UpdateCheck::UpdateCheck(Store &store, UpdaterFactory factory, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_factory(std::move(factory))
{
}

UpdateCheck::~UpdateCheck() = default;

QString UpdateCheck::current()
{
    static const QString version = [] {
        const QString v = QStringLiteral(VARNO_VERSION);
        return v.isEmpty() ? QStringLiteral("0.0.0") : v;
    }();
    return version;
}

// Each break character splits on its own, so "\r\n" leaves an empty piece that is dropped along
// with blank lines. "- a\r\n\r\n  b" gives two entries, "- a" and "b". No text gives an empty
// list.
QStringList UpdateCheck::lines(const std::optional<QString> &text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    QStringList out;
    const QStringList pieces = text.value_or(QString()).split(breaks);
    for (const QString &piece : pieces) {
        qsizetype from = 0;
        qsizetype to = piece.size();
        while (from < to && (piece.at(from) == QLatin1Char(' ') || piece.at(from) == QLatin1Char('\t')))
            ++from;
        while (to > from && (piece.at(to - 1) == QLatin1Char(' ') || piece.at(to - 1) == QLatin1Char('\t')))
            --to;
        if (to > from)
            out.append(piece.mid(from, to - from));
    }
    return out;
}

// ---- published fields

void UpdateCheck::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT changed();
}

void UpdateCheck::setPending(std::optional<Found> pending)
{
    if (m_pending == pending)
        return;
    m_pending = std::move(pending);
    Q_EMIT changed();
}

void UpdateCheck::setLastCheck(QDateTime at)
{
    // Unlike the other setters, this one emits even when the value is the same.
    m_lastCheck = at;
    Q_EMIT changed();
}

void UpdateCheck::setFailed(bool failed, const QString &why)
{
    // A reason given without a failure is discarded, so setFailed(false) also clears the old
    // message.
    const QString failure = failed ? why : QString();
    if (m_failed == failed && m_failure == failure)
        return;
    m_failed = failed;
    m_failure = failure;
    Q_EMIT changed();
}

QString UpdateCheck::noUpdater()
{
    return QStringLiteral("이 사본에는 업데이트 기능이 없습니다 · 새 버전은 직접 받아 설치해 주세요");
}

// ---- operations

void UpdateCheck::start()
{
    if (m_started)
        return;
    // Set before anything can fail, so a start that failed is not tried again. This is what lets
    // checkNow call start every time.
    m_started = true;
    std::unique_ptr<UpdaterPort> updater = m_factory ? m_factory(*this) : nullptr;
    if (!updater) {
        setFailed(true, noUpdater());
        qInfo().noquote() << QStringLiteral("[varno] 업데이트를 켜지 못했습니다: 업데이트 모듈이 없습니다");
        return;
    }
    // Settings go in before start, so the updater begins with the user's choice already in force.
    // Automatic downloads are off because a download waits for acceptOffer; the interval is one
    // day in seconds.
    updater->setAutomaticChecks(m_store.s().updateNoticeEnabled);
    updater->setAutomaticDownloads(false);
    updater->setCheckInterval(86400);
    QString why;
    // On failure the local pointer destroys the updater on return. m_updater stays null, which the
    // other methods read as having no updater.
    if (!updater->start(&why)) {
        setFailed(true, noUpdater());
        qInfo().noquote() << QStringLiteral("[varno] 업데이트를 켜지 못했습니다: ") + why;
        return;
    }
    m_updater = std::move(updater);
    if (const std::optional<QDateTime> last = m_updater->lastCheckDate())
        setLastCheck(last->toLocalTime());
}

void UpdateCheck::checkNow()
{
    // Asked before the launch got round to starting the updater (it waits for the first paint).
    start();
    // Without an updater there is nothing to retry: the failure stays on show.
    if (!m_updater)
        return;
    setFailed(false);
    m_updater->checkForUpdates();
}

// Does not save the choice; automaticChecksPermitted reads that from the store. Without an updater
// the call is ignored, and a later start takes the setting from the store. Switching on also
// checks at once.
void UpdateCheck::setAutomaticChecks(bool on)
{
    if (!m_updater)
        return;
    m_updater->setAutomaticChecks(on);
    if (on)
        checkNow();
}

void UpdateCheck::acceptOffer()
{
    if (!m_updateReply)
        return;
    // The member is emptied before the call, so a second press finds nothing to answer. The phase
    // is set first as well: whatever the updater reports from inside reply then comes after it and
    // is not overwritten.
    std::function<void(Choice)> reply = std::move(m_updateReply);
    m_updateReply = nullptr;
    setPhase(Phase::downloading(0));
    reply(Choice::install);
}

void UpdateCheck::reevaluate()
{
    if (m_updater)
        m_updater->reevaluate();
}

// ---- user driver

bool UpdateCheck::automaticChecksPermitted()
{
    return m_store.s().updateNoticeEnabled;
}

void UpdateCheck::userCheckStarted(std::function<void()>)
{
    setPhase(Phase{Stage::checking});
}

void UpdateCheck::updateFound(const Offer &offer, std::function<void(Choice)> reply)
{
    const Found found{offer.displayVersion, lines(offer.description)};
    // The offer is in place before the phase says found, so whoever reacts to that phase has
    // something to show. onFound runs last, with the state complete.
    setPending(found);
    m_updateReply = std::move(reply); // an earlier reply is let go unanswered
    setPhase(Phase{Stage::found});
    setFailed(false);
    if (onFound)
        onFound(found);
}

void UpdateCheck::noUpdateFound(const UpdateError &, std::function<void()> acknowledge)
{
    // An offer from an earlier check is withdrawn too, since the updater now has nothing newer.
    // This counts as a completed check, so the time is recorded.
    setPending(std::nullopt);
    setPhase(Phase{Stage::idle});
    setLastCheck(QDateTime::currentDateTime());
    if (acknowledge)
        acknowledge();
}

void UpdateCheck::updaterError(const UpdateError &error, std::function<void()> acknowledge)
{
    QString why = error.message;
    // Only one hint is added, and a network error takes precedence over a refused file. The first
    // asks the user to check the connection, the second says the file was not installed and will
    // not be fetched again.
    if (error.network)
        why += QStringLiteral(" · 인터넷 연결을 확인해 주세요");
    else if (error.refused)
        why += QStringLiteral(" · 이 파일은 설치하지 않았고 다시 받지 않습니다");
    setFailed(true, why);
    // The updater has dropped its offer: one left on show would answer "받기" with nothing.
    setPending(std::nullopt);
    setPhase(Phase{Stage::idle});
    m_updateReply = nullptr;
    qInfo().noquote() << QStringLiteral("[varno] 업데이트 실패: ") + error.message + QStringLiteral(" — ") + error.detail;
    if (acknowledge)
        acknowledge();
}

void UpdateCheck::downloadStarted(std::function<void()> cancel)
{
    m_cancelDownload = std::move(cancel);
    // Reset for each download, so bytes from an earlier attempt do not count towards this one.
    m_expected = 0;
    m_received = 0;
    setPhase(Phase::downloading(0));
    if (onProgress)
        onProgress();
}

void UpdateCheck::expectedLength(quint64 bytes)
{
    m_expected = bytes;
}

void UpdateCheck::dataReceived(quint64 bytes)
{
    m_received += bytes;
    // Without a known length the phase stays where it is, but the bytes are still counted, so the
    // fraction is right if the length arrives later.
    if (m_expected == 0)
        return;
    // Rounded down to whole percents: 1234 of 10000 bytes gives 0.1234 and then 0.12, so many
    // small chunks share one phase. The cap keeps the fraction at 1 when more arrives than was
    // announced.
    const double ratio = std::min(double(m_received) / double(m_expected), 1.0);
    const double fraction = std::floor(ratio * 100) / 100;
    setPhase(Phase::downloading(fraction)); // equal phases publish nothing
}

void UpdateCheck::extractionStarted()
{
    m_cancelDownload = nullptr;
    setPhase(Phase{Stage::installing});
}

void UpdateCheck::extractionProgress(double)
{
    setPhase(Phase{Stage::installing});
}

void UpdateCheck::readyToInstall(std::function<void(Choice)> reply)
{
    setPhase(Phase{Stage::installing});
    // Answered at once without a second question; the user was asked when the update was found.
    if (reply)
        reply(Choice::install);
}

void UpdateCheck::installing(bool, std::function<void()>)
{
    setPhase(Phase{Stage::installing});
}

void UpdateCheck::installedAndRelaunched(bool, std::function<void()> acknowledge)
{
    setPending(std::nullopt);
    setPhase(Phase{Stage::idle});
    if (acknowledge)
        acknowledge();
}

void UpdateCheck::dismissInstallation()
{
    m_updateReply = nullptr;
    m_cancelDownload = nullptr;
    // A running installation stays on show instead of dropping back to idle. The pending offer is
    // left as it is.
    if (m_phase.stage != Stage::installing)
        setPhase(Phase{Stage::idle});
}

void UpdateCheck::cycleFinished()
{
    // After the callback has returned, behind anything the updater reported before it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            setLastCheck(QDateTime::currentDateTime());
            // Still checking means this cycle moved the phase to no other stage, so it falls back
            // to an offer that is still pending, or to idle. Other stages are left alone.
            if (m_phase.stage == Stage::checking)
                setPhase(Phase{m_pending ? Stage::found : Stage::idle});
        },
        Qt::QueuedConnection);
}

} // namespace varno::update
