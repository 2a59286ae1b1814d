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
        // The tour's sheet is no line of the person's own to keep aside: it comes back up as it
        // was, with its line, where the person goes on; its losing the keyboard to the taking is
        // none of theirs.
        if (self->m_model.tour()) {
            self->m_tourTaken.start();
            return;
        }
        const auto taken = [&](QWidget *w) {
            return w && std::find(windows.begin(), windows.end(), uint32_t(w->winId())) != windows.end();
        };
        if (taken(self->m_panel) || taken(self->m_dim)) {
            self->m_keptAtTaking =
                self->line().value_or(CaptureModel::Draft{QString(), self->m_model.target(), self->m_model.folder()});
            self->hide();
        }
    });
    // The keys come back as keys: the person's input method makes them what it would have in
    // the panel (syllables, not the keymap's Latin letters).
    hold->setOnTyped([self](const std::vector<platform::TypedKey> &keys) {
        QMetaObject::invokeMethod(self.data(), [self, keys] {
            if (self)
                platform::composeTyped(keys, [self](const QString &text) {
                    if (self && !text.isEmpty())
                        self->typedWhileTaken(text);
                });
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
