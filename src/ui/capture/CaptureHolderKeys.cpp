// What capture hears from the key holder: the panel taken off the screen while the app could not
// answer, and the keys typed meanwhile, handed back to the line they were typed for.
#include "ui/capture/CapturePanel.h"

#include "platform/TypedKeys.h"
#include "platform/X11KeyHold.h"
#include "ui/kit/FloatingWindow.h"

#include <QPointer>
#include <QWindow>

#include <algorithm>

namespace varno::capture {

namespace {
constexpr uint32_t kReturnSym = 0xff0d, kEnterSym = 0xff8d;

const QString &blindReturnHint()
{
    static const QString hint = QStringLiteral("멈춘 사이 누른 Enter는 기다렸어요 · 한 번 더 누르면 담아요");
    return hint;
}
} // namespace

void CapturePanel::listenToHolder()
{
    platform::X11KeyHold *hold = platform::X11KeyHold::started();
    if (!hold || std::exchange(m_listening, true))
        return;
    // Taken off the screen while the app could not answer (stopped, stalled): it closes as for
    // any other loss of the keyboard, what was typed kept for the next showing.
    QPointer<CapturePanel> self(this);
    hold->setOnWindowsTaken([self](const std::vector<uint32_t> &windows) {
        if (!self || !self->panelVisible())
            return;
        const auto taken = [&](QWidget *w) {
            return w && std::find(windows.begin(), windows.end(), uint32_t(w->winId())) != windows.end();
        };
        if (taken(self->m_panel) || taken(self->m_dim)) {
            // The tour's sheet as the panel: its line waits for its next showing, the tour
            // back at the step that opened it.
            self->m_keptAtTaking =
                self->line().value_or(CaptureModel::Draft{QString(), self->m_model.target(), self->m_model.folder()});
            self->hide();
        }
    });
    // The keys come back as keys: the person's input method makes them what it would have in
    // the panel (syllables, not the keymap's Latin letters). A Return typed blind among them (on
    // after a menu's choice) files nothing the person did not see: the line says it waits for one.
    hold->setOnTyped([self](const std::vector<platform::TypedKey> &typed) {
        std::vector<platform::TypedKey> keys;
        bool returned = false;
        for (const platform::TypedKey &k : typed) {
            const bool ret = k.keysym == kReturnSym || k.keysym == kEnterSym;
            returned = returned || ret;
            if (!ret)
                keys.push_back(k);
        }
        QMetaObject::invokeMethod(self.data(), [self, keys, returned] {
            if (!self)
                return;
            const auto land = [self, returned](const QString &text) {
                if (self && !text.isEmpty())
                    self->typedWhileTaken(text);
                if (self && returned && (self->panelVisible() || self->m_inApp)) {
                    platform::traceCapture("a Return typed while the app could not answer: the line waits for one seen");
                    self->refusedReturn(blindReturnHint());
                }
            };
            if (keys.empty())
                land(QString());
            else
                platform::composeTyped(keys, land);
        }, Qt::QueuedConnection);
    });
}

void CapturePanel::handKeys()
{
    // Keys typed since the capture key waited for this window: they come to it whole.
    QWindow *w = m_panel->windowHandle();
    platform::X11KeyHold *hold = platform::X11KeyHold::started();
    if (!hold || !w)
        return;
    listenToHolder();
    if (!std::exchange(m_closingGuarded, true))
        hold->guardClosingKeys(uint32_t(w->winId()));
    hold->handTo(uint32_t(w->winId()));
}

} // namespace varno::capture
