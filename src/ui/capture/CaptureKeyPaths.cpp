// The capture key's own ways in and out of capture, where they differ from the other openers and
// closers: the keys the key's line began with before the app heard it, the keys given before the
// key again, the line typed on after it, and a Return the guard holds back.
#include "ui/capture/CapturePanel.h"

#include "platform/X11.h"
#include "platform/X11KeyHold.h"
#include "ui/capture/BurstGuard.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/PanelTrace.h"
#include "ui/capture/StrayKeys.h"
#include "ui/kit/FieldKeyHold.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QWidget>

namespace varno::capture {

const QString &CapturePanel::waitHint()
{
    static const QString hint = QStringLiteral("다른 창에 치던 줄 같아 기다렸어요 · Enter를 한 번 더 누르면 담아요");
    return hint;
}

const QString &CapturePanel::crossedHint()
{
    static const QString hint = QStringLiteral("앞 칸에 치던 줄과 이어진 것 같아 기다렸어요 · Enter를 한 번 더 누르면 담아요");
    return hint;
}

const QString &CapturePanel::lateHint()
{
    static const QString hint = QStringLiteral("단축키를 기다리느라 담지 않았어요 · Enter를 한 번 더 누르면 담아요");
    return hint;
}

void CapturePanel::showInAppByKey()
{
    if (m_inApp)
        return;
    // Typed into the window between the chord and its command's coming: the line's start.
    const StrayLine typed = desktopBringsKey ? m_stray->take() : StrayLine{};
    if (!typed.composing.isEmpty())
        m_inAppHold->carryComposition();
    showInApp();
    if (!m_inApp)
        return;
    if (!typed.text.isEmpty()) {
        platform::traceCapture("in-window capture: keys typed before the key came", typed.text.size());
        m_model.setText(m_model.text() + typed.text);
    }
    if (!typed.text.isEmpty() || !typed.composing.isEmpty())
        m_headElsewhere = typed.headElsewhere;
    if (typed.waited && !typed.text.isEmpty()) {
        // Its Return came before the key did: the line waits for the person's, and says so
        // (why, where a field kept its start); Escape keeps it.
        refusedReturn(std::exchange(m_headElsewhere, false) ? crossedHint() : lateHint());
    }
    // A syllable still open: it shows composing where the line goes on, the field or the stand-in
    // holding the keyboard for it, and the input method's next word finishes it there.
    QObject *to = QGuiApplication::focusObject();
    if (!typed.composing.isEmpty() && to
        && (qobject_cast<CaptureField *>(to) || to->property(kit::kHandsOnComposition).toBool())) {
        QInputMethodEvent open(typed.composing, {});
        QCoreApplication::sendEvent(to, &open);
    }
}

void CapturePanel::hideByKey()
{
    readKeysGiven();
    // Where the desktop brings the keys, a few typed on while it moves the keyboard from the
    // panel reach no window (GNOME changes the active window twice, 150 ms apart): the panel
    // takes the typing on until its pause, for the line's draft. A Return in it files nothing.
    // With the chord seen at a pause in the line, what is typed after it is no part of it: it is
    // the next line, and the panel takes it too, to its own pause, for a draft of its own.
    const bool typedSinceChord = m_textAtChord && m_model.text() != *m_textAtChord;
    if (desktopBringsKey && !m_inApp && panelVisible() && m_burst && m_burst->typingOn()
        && (!m_textAtChord || typedSinceChord)) {
        if (!m_closeAtPause.isActive())
            platform::traceCapture("key again while typing: closing at its pause");
        m_closeAtPause.start();
        return;
    }
    closeByKey();
}

void CapturePanel::watchChordInWindow()
{
    // The desktop's chord seen with capture open, in the window or in the panel at a pause in the
    // line: its command closes the capture, and the keys typed meanwhile into the field begin the
    // next line. A Return among them waits for the command; if none comes (the trace was an Alt
    // pressed alone), it files. Typing on across the chord in the panel is one line.
    QPointer<CapturePanel> self(this);
    m_chordInWindow.setSingleShot(true);
    m_chordInWindow.setInterval(int(StrayRule::kTraceReachMs));
    m_stray->onChord = [self] {
        if (!self || !self->m_inApp || !self->desktopBringsKey)
            return;
        self->m_textAtChord = self->m_model.text();
        self->m_chordInWindow.start();
    };
    m_stray->onPanelChord = [self](bool crossed) {
        if (!self || self->m_inApp || !self->panelVisible() || !self->desktopBringsKey || crossed)
            return;
        platform::traceCapture("panel: the chord seen at a pause");
        self->m_textAtChord = self->m_model.text();
        self->m_chordInWindow.start();
    };
    connect(&m_chordInWindow, &QTimer::timeout, this, [this] {
        m_textAtChord.reset();
        if (std::exchange(m_saveAfterChord, false) && (m_inApp || panelVisible()))
            save();
    });
}

bool CapturePanel::heldForTheCommand()
{
    if (!(m_inApp || panelVisible()) || !m_chordInWindow.isActive() || !m_textAtChord || m_model.text() == *m_textAtChord)
        return false;
    if (m_saveAfterChord) {
        // A second Return, the line in sight: the person's, filed as it stands.
        m_saveAfterChord = false;
        m_chordInWindow.stop();
        m_textAtChord.reset();
        return false;
    }
    m_saveAfterChord = true;
    platform::traceCapture("in-window capture: Return after the chord waits for its command");
    // It says so, and Escape keeps it.
    refusedReturn(lateHint());
    return true;
}

void CapturePanel::closeByKey()
{
    m_closeAtPause.stop();
    m_chordInWindow.stop();
    m_saveAfterChord = false; // the Return ended the line typed on: it stays whole as a draft
    const bool up = m_inApp || panelVisible();
    // Capture open has the keyboard: the keys typed after the chord, before its command came,
    // went to its field, and begin the line typed on after the key.
    std::optional<CaptureModel::Draft> next;
    const std::optional<QString> atChord = std::exchange(m_textAtChord, std::nullopt);
    if (up && desktopBringsKey && atChord && m_model.text().size() > atChord->size()
        && m_model.text().startsWith(*atChord)) {
        next = CaptureModel::Draft{m_model.text().mid(atChord->size()), m_model.target(), m_model.folder()};
        m_model.setText(*atChord);
    }
    const std::optional<CaptureModel::Draft> kept = next ? next : line();
    hide(); // a Return among them saved the line and closed the panel already: nothing to do then
    if (next) {
        m_model.keepDraft(*next);
        traceField("typed on after the key: kept as a draft", next->text);
    }
    if (up && desktopBringsKey)
        catchTypedOn(kept);
}

void CapturePanel::catchTypedOn(const std::optional<CaptureModel::Draft> &kept)
{
    // The keys typed on at once after the key that varno's window gets meanwhile (it does while
    // the desktop moves the keyboard, or it is the window in front) and leaves would show nowhere:
    // they go on the line the closing kept.
    QPointer<CapturePanel> self(this);
    auto was = std::make_shared<QString>(kept ? kept->text : QString());
    const CaptureModel::Draft base = kept.value_or(CaptureModel::Draft{QString(), Store::CaptureTarget::me(), std::nullopt});
    m_stray->catchLine([self, was, base](const QString &typed) {
        if (!self)
            return;
        CaptureModel::Draft d = base;
        d.text += typed;
        self->m_model.replaceDraft(*was, d);
        *was = d.text;
        traceField("typed on after the key: kept as a draft", d.text);
    });
}

void CapturePanel::readKeysGiven()
{
    // Keys the X server gave the panel before the key again are its line's, read or not (the key
    // can be heard first: a busy app, or a desktop's word for it over the bus). A round trip puts
    // them in the toolkit's queue; reading it here delivers them before the panel hides.
    QWidget *holder = m_inApp ? (inAppWindow ? inAppWindow() : nullptr) : m_panel.data();
    if (m_readingKeys || !holder || !holder->isActiveWindow() || !platform::x11::connection())
        return;
    m_readingKeys = true;
    platform::x11::inputFocus();
    for (int i = 0; i < 2 && (m_inApp || panelVisible()); ++i)
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    m_readingKeys = false;
}

void CapturePanel::refusedReturn(const QString &hint)
{
    // The guard is not sure the line began here: it stays, and the panel says why Return waits.
    // The next Return after a pause files it; Escape keeps it as a draft.
    m_lineGuarded = true;
    if (!m_model.failure() || *m_model.failure() != hint) {
        m_addedTimer.stop();
        m_model.setAdded(std::nullopt);
        m_model.setFailure(hint);
    }
    platform::traceCapture("burst: Return held back, the panel says why");
}

} // namespace varno::capture
