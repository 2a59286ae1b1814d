// The document panel's commands: its menus, starting (or asking first), the question's answers,
// the bar's buttons by label and Escape, which closes a menu or the question before the panel
// (through the window's overlay layer, the one path Escape takes).
#include "ui/doc/DocPanel.h"

#include "ui/kit/OverlayLayer.h"

#include <QAbstractButton>
#include <QTimer>

namespace varno::doc {

void DocPanel::toggleFolderMenu()
{
    if (!movableID(m_shown))
        return;
    m_more = false;
    m_folderMenu = !m_folderMenu;
    rebuildTop();
}

void DocPanel::toggleMore()
{
    if (m_shown.kind != DocShown::Kind::card)
        return;
    m_folderMenu = false;
    m_more = !m_more;
    rebuildTop();
}

void DocPanel::chooseFolder(const QString &name)
{
    const std::optional<QUuid> id = movableID(m_shown);
    const QString folder = folderName(m_store, m_shown);
    m_folderMenu = false;
    QTimer::singleShot(0, this, [this] { rebuildTop(); });
    if (!id || name == folder)
        return;
    m_intents.moveTo(*id, name);
}

void DocPanel::dropCard()
{
    if (m_shown.kind != DocShown::Kind::card)
        return;
    const QUuid id = m_shown.card.id;
    m_more = false;
    QPointer<DocPanel> self(this);
    const DocIntents intents = m_intents; // closing may delete the panel
    intents.dropCard(id);
    if (self)
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->rebuildTop();
        });
}

void DocPanel::startOrAsk()
{
    if (!m_store.s().now) {
        go();
        return;
    }
    m_askSwitch = true;
    rebuildBar();
    watchEscape();
}

void DocPanel::go()
{
    const OwnStep step(*this);
    switch (m_shown.kind) {
    case DocShown::Kind::card:
        m_intents.start(m_shown.card);
        break;
    case DocShown::Kind::paused:
        m_intents.resume(m_shown.entry);
        break;
    case DocShown::Kind::done:
        m_intents.redo(m_shown.entry);
        break;
    default: break;
    }
}

void DocPanel::answerKeep()
{
    m_askSwitch = false;
    rebuildBar();
    watchEscape();
}

void DocPanel::answerSwitch()
{
    m_askSwitch = false;
    rebuildBar();
    watchEscape();
    go();
}

bool DocPanel::press(const QString &label)
{
    if (!m_barWidget)
        return false;
    for (QAbstractButton *b : m_barWidget->findChildren<QAbstractButton *>()) {
        if (b->accessibleName() == label || b->text() == label) {
            b->click();
            return true;
        }
    }
    return false;
}

void DocPanel::closeTransient()
{
    m_folderMenu = m_more = m_askSwitch = false;
    rebuildTop();
    rebuildBar();
}

void DocPanel::escape()
{
    if (m_folderMenu || m_more || m_askSwitch) {
        closeTransient();
        return;
    }
    m_intents.close();
}

void DocPanel::watchEscape()
{
    // While a menu or the question is open, Escape closes it before the window's rule closes the
    // panel. The menus are popovers of the window's layer, which closes them itself; the question
    // is held with the layer, so it takes its turn on the same one path.
    const bool want = m_askSwitch;
    if (want == m_escapeWatch)
        return;
    m_escapeWatch = want;
    if (want)
        kit::OverlayLayer::holdEscape(this, [this] {
            closeTransient();
            watchEscape();
        });
    else
        kit::OverlayLayer::releaseEscape(this);
}

} // namespace varno::doc
