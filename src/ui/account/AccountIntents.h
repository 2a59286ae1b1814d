#pragma once
// What the account screen asks of the store and the navigation state: the name, the photo, the
// reminder, the update notice, the accent, a team's pane, leaving a team and the export. The
// pane reads its AccountValue and writes through this. It holds pointers only, so a copy in a
// deferred action reaches nothing that is gone with the pane.
#include <QImage>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

class QWidget;
class Store;

namespace varno {
class UIState;
}

namespace varno::account {

class UpdatePort;

class AccountIntents
{
public:
    AccountIntents(Store &store, UIState &ui) : m_store(&store), m_ui(&ui) {}

    // A blank name is never stored.
    void rename(const QString &name) const;
    void flipReminder() const;
    void remindAfter(int minutes) const;
    // The update notice on or off; `updates` hears of it when there is one.
    void flipUpdateNotice(UpdatePort *updates) const;
    void chooseAccent(const QString &hex) const;
    // The photo picker's file as an image; none when cancelled or unreadable.
    std::optional<QImage> pickPhoto() const;
    void savePhoto(const QImage &image, QRectF crop) const;
    void removePhoto() const;
    void openTeam(const QUuid &id) const;
    void leaveTeam(const QUuid &id) const;
    // The saved state to a file the user picks, over `parent`.
    void exportAll(QWidget *parent) const;

private:
    Store *m_store;
    UIState *m_ui;
};

} // namespace varno::account
