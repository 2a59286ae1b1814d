// The capture key: grabbing it, telling the person once when another program holds it, and when it
// was lost with its holder, asking for it again.
#include "app/AppDelegate.h"
#include "app/HeldKeyNotice.h"

#include "platform/CaptureKey.h"
#include "platform/GnomeBinding.h"
#include "platform/Session.h"
#include "store/Scheduler.h"

#include <QDebug>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSettings>

#include <algorithm>
#include <iterator>
#include <utility>

namespace varno {

namespace {

// Option+Space in the other desktop's numbers.
constexpr quint32 kSpaceKeyCode = 49;
constexpr quint32 kOptionMask = 2048;
// Remembered across launches: the user has been told that another program holds Alt+Space.
constexpr char kHeldKeyToldKey[] = "hotKeyHeldTold";

std::unique_ptr<QSettings> settingsOf(const QString &file)
{
    return file.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(file, QSettings::IniFormat);
}

} // namespace

void AppDelegate::grabHotKey()
{
    QPointer<AppDelegate> self(this);
    if (!m_deps.hotKeys) {
        m_ownHotKeys = platform::createHotKeyBackend();
        m_deps.hotKeys = m_ownHotKeys.get();
    }
    HotKey::setBackend(m_deps.hotKeys);
    m_hotKey = std::make_unique<HotKey>(kSpaceKeyCode, kOptionMask, [self] {
        if (self)
            self->toggleCapture();
    });
    // The portal answers later, once the desktop has asked the user.
    m_hotKey->onStatus = [self](HotKey::Status) {
        if (self)
            self->noteHotKeyStatus();
    };
    noteHotKeyStatus();
}

void AppDelegate::noteHotKeyStatus()
{
    const HotKey::Status status = m_hotKey->status();
    const platform::SessionInfo session = platform::session();
    const bool missing = captureKeyMissing(status, session.wayland);
    if (status == HotKey::Status::lost) {
        // No other program holds it: the places that name the key say it is not held, with the
        // ways to capture that still work, and no notice names a holder.
        platform::setCaptureKeyHolder(QString());
        platform::setCaptureKeyGap(platform::KeyGap::lost);
        qInfo().noquote() << "[varno] Alt+Space를 더 이상 받을 수 없습니다: 키를 잡던 프로세스를 다시 시작하지 못했습니다";
        keyLost(true);
        return;
    }
    keyLost(false);
    // A Wayland desktop that names who holds the key (Plasma's daemon: KRunner) says it is held.
    const QString holder = missing ? m_hotKey->holder() : QString();
    platform::setCaptureKeyHolder(holder);
    platform::setCaptureKeyGap(!missing                             ? platform::KeyGap::none
                               : session.wayland && holder.isEmpty() ? platform::KeyGap::waylandSession
                                                                     : platform::KeyGap::heldByOther);
    if (!m_gnomeBinding) {
        // The key the desktop gave the action, where the person chose another in its settings.
        const QString key = status == HotKey::Status::registered ? m_hotKey->keyText() : QString();
        platform::setDesktopCaptureChord(key == QLatin1String("Alt+Space") ? QString() : key);
    }
    if (status == HotKey::Status::pending)
        return;
    if (missing) {
        if (session.wayland && session.gnome() && !m_gnomeBinding) {
            // GNOME without the portal: the user may let us add a binding of the desktop's own.
            m_gnomeBinding = std::make_unique<platform::GnomeCaptureBinding>(
                platform::GnomeCaptureBinding::captureCommand());
            platform::GnomeCaptureBinding::setShared(m_gnomeBinding.get());
            QPointer<AppDelegate> self(this);
            connect(m_gnomeBinding.get(), &platform::GnomeCaptureBinding::changed, this, [self] {
                if (!self)
                    return;
                const platform::GnomeCaptureBinding &b = *self->m_gnomeBinding;
                const bool added = b.state() == platform::GnomeCaptureBinding::State::added;
                platform::setDesktopCaptureChord(added ? platform::gnome::readableChord(b.chord()) : QString());
                self->presentHotKeyConflict();
            });
            connect(m_gnomeBinding.get(), &platform::GnomeCaptureBinding::failed, this, [self](const QString &problem) {
                // Pressed on the notice, which is gone now: the failure gets a box of its own.
                if (!self || !std::exchange(self->m_offerPressed, false) || !self->m_window)
                    return;
                auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("varno"),
                                            QStringLiteral("GNOME 단축키를 만들지 못했어요."), QMessageBox::Ok, self->m_window);
                box->setObjectName(QStringLiteral("gnomeBindingFailed"));
                box->setInformativeText(problem);
                keepPlain(box);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setWindowModality(Qt::NonModal);
                box->show();
            });
            connect(m_gnomeBinding.get(), &platform::GnomeCaptureBinding::changed, this, [self] {
                if (self && self->m_gnomeBinding->state() == platform::GnomeCaptureBinding::State::added)
                    self->m_offerPressed = false;
            });
            m_gnomeBinding->probe();
        }
        tellHotKeyConflict();
    } else {
        if (status == HotKey::Status::unavailable)
            qInfo().noquote() << "[varno] Alt+Space를 등록할 수 없습니다: 이 화면에서는 전역 단축키를 쓸 수 없습니다";
        // Free again: should another program take it later, that is news worth telling.
        settingsOf(m_deps.settingsFile)->remove(QLatin1String(kHeldKeyToldKey));
    }
}

void AppDelegate::tellHotKeyConflict()
{
    if (platform::session().wayland)
        qInfo().noquote() << "[varno] Wayland 세션: Alt+Space를 전역 단축키로 받을 수 없습니다";
    else
        qInfo().noquote() << "[varno] Alt+Space 등록 실패: 다른 프로그램이 이미 쓰고 있습니다";
    // Told on the main window once it is up: at launch it is not shown yet.
    m_conflictUntold = true;
    presentHotKeyConflict();
}

HeldKeyFacts AppDelegate::noticeFacts() const
{
    HeldKeyFacts facts;
    facts.held = true;
    facts.tourActive = m_tour->active();
    facts.windowShown = m_window && m_window->isVisible();
    facts.captureLaunch = m_deps.arguments.contains(QStringLiteral("--capture"));
    facts.captureOpen = m_capture && (m_capture->panelVisible() || m_capture->inApp());
    return facts;
}

void AppDelegate::presentHotKeyConflict()
{
    presentLostKey();
    if (!m_conflictUntold || !m_window)
        return;
    using Binding = platform::GnomeCaptureBinding;
    const Binding::State binding = m_gnomeBinding ? m_gnomeBinding->state() : Binding::State::unavailable;
    HeldKeyFacts facts = noticeFacts();
    facts.bindingMade = binding == Binding::State::added;
    facts.bindingKnown = binding != Binding::State::unknown;
    if (heldKeyMoment(facts) == HeldKeyMoment::wait)
        return;
    // Read only now: the cheap facts above turn most calls away first.
    facts.toldBefore = settingsOf(m_deps.settingsFile)->value(QLatin1String(kHeldKeyToldKey), false).toBool();
    const HeldKeyMoment moment = heldKeyMoment(facts);
    if (moment == HeldKeyMoment::wait)
        return;
    m_conflictUntold = false;
    if (moment == HeldKeyMoment::never)
        return;
    settingsOf(m_deps.settingsFile)->setValue(QLatin1String(kHeldKeyToldKey), true);
    const platform::SessionInfo session = platform::session();
    const bool gnomeOffer = binding == Binding::State::absent || binding == Binding::State::broken;
    const QStringList kdeSettings = session.wayland && session.kde() ? platform::kdeShortcutSettings() : QStringList();
    const HeldKeyDesktop desktop = !session.wayland ? HeldKeyDesktop::x11
                                   : gnomeOffer     ? HeldKeyDesktop::gnome
                                   : session.kde()  ? HeldKeyDesktop::kde
                                                    : HeldKeyDesktop::wayland;
    QPointer<platform::GnomeCaptureBinding> gnome(m_gnomeBinding.get());
    QPointer<AppDelegate> self(this);
    showHeldKeyNotice(heldKeyMessage(desktop, !kdeSettings.isEmpty(), platform::captureKeyHolder()), m_window,
                      [gnome, kdeSettings, self] {
        if (gnome) {
            if (self)
                self->m_offerPressed = true; // its failure, if any, is told on a box of its own
            gnome->add();
        } else if (!kdeSettings.isEmpty()) {
            QProcess::startDetached(kdeSettings.first(), kdeSettings.mid(1));
        }
    });
}

void AppDelegate::keyLost(bool lost)
{
    if (!lost) {
        // Held again: no more tries, and nothing left to tell.
        if (m_keyRetry)
            m_scheduler->cancel(std::exchange(m_keyRetry, 0));
        m_keyRetries = 0;
        m_lostUntold = false;
        if (m_lostNotice)
            m_lostNotice->close();
        return;
    }
    m_lostUntold = !m_lostTold;
    retryLostKey();
    presentLostKey();
}

void AppDelegate::retryLostKey()
{
    if (m_keyRetry)
        return;
    // Soon at first, then less and less often: a holder that cannot start keeps failing.
    static constexpr double kAfter[] = {10, 30, 60, 300};
    const double seconds = kAfter[std::min<size_t>(size_t(m_keyRetries), std::size(kAfter) - 1)];
    QPointer<AppDelegate> self(this);
    m_keyRetry = m_scheduler->after(seconds, [self] {
        if (!self)
            return;
        self->m_keyRetry = 0;
        if (!self->m_hotKey || self->m_hotKey->status() != HotKey::Status::lost)
            return;
        ++self->m_keyRetries;
        qInfo().noquote() << "[varno] Alt+Space를 다시 받아 봅니다";
        self->m_hotKey->retry();
        // Held again, its status says so now or later; meanwhile the next try waits its turn.
        if (self->m_hotKey->status() == HotKey::Status::lost)
            self->retryLostKey();
    });
}

void AppDelegate::presentLostKey()
{
    // Once a launch, at the moment the other notice would come; the pane says it all along.
    if (!m_lostUntold || !m_window)
        return;
    const HeldKeyMoment moment = heldKeyMoment(noticeFacts());
    if (moment == HeldKeyMoment::wait)
        return;
    m_lostUntold = false;
    if (moment == HeldKeyMoment::never)
        return;
    m_lostTold = true;
    QMessageBox *box = showHeldKeyNotice(lostKeyMessage(), m_window, {});
    box->setObjectName(QStringLiteral("hotKeyLost"));
    m_lostNotice = box;
}

} // namespace varno
