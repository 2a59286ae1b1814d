#pragma once
// The account and settings pane: photo, name, sign-in, teams, the reminder, the update notice,
// the accent colour and the export of the saved state.

#include "ui/account/AccountControls.h"
#include "ui/kit/ScrollAnchor.h"
#include "ui/account/AccountIntents.h"
#include "ui/account/AccountModel.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QUuid>

#include <functional>

class Store;

namespace varno::text {
class RuledField;
}
namespace varno::parts {
class TeamSwitch;
}
namespace varno::kit {
class OverlayLayer;
class Refresh;
}

namespace varno::parts {
struct ScreenEnv;
}
namespace varno {
class UIState;
namespace team {
class TeamSync;
}
} // namespace varno

namespace varno::account {

class UpdatePort;
class PhotoCropSheet;

// The tour's replay, set by whoever runs the tour; unset: "보기" does nothing.
std::function<void()> &replayTourHook();

class AccountPane : public kit::ScrollArea {
    Q_OBJECT
public:
    AccountPane(parts::ScreenEnv &env, UpdatePort *updates, QWidget *parent = nullptr);
    ~AccountPane() override;

    static const QStringList &accentChoices();
    void setUpdates(UpdatePort *updates);

    // Opens the photo picker, and the crop over the pane when a photo came back.
    void pickPhoto();
    void showCrop(const QImage &image);
    void closeCrop();
    PhotoCropSheet *cropSheet() const;
    void exportNow();

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void scheduleRefresh();
    void refresh();
    void buildHeader(QVBoxLayout *col);
    void buildTeams(QVBoxLayout *col);
    void buildSettings(QVBoxLayout *col);
    void refreshTeams(const AccountValue &v);
    void refreshSettings(const AccountValue &v);
    void refreshUpdates(const AccountValue &v);
    QWidget *section(QVBoxLayout *col, const QString &title, QVBoxLayout **content);
    void showPhotoMenu(QPoint at);
    void placeCrop();
    kit::OverlayLayer *overlayLayer() const;

    Store &m_store; // read only: writes go through m_intents
    AccountIntents m_intents;
    QMetaObject::Connection m_focusWatch;
    UIState &m_ui;
    QPointer<team::TeamSync> m_team;
    QPointer<UpdatePort> m_updates;
    QPointer<kit::OverlayLayer> m_overlay;
    kit::Refresh *m_refresh = nullptr;

    QWidget *m_column = nullptr;
    PhotoButton *m_photo = nullptr;
    text::RuledField *m_name = nullptr;
    LineText *m_signedOut = nullptr;
    QWidget *m_signedIn = nullptr;
    LineText *m_email = nullptr;
    PaintedButton *m_login = nullptr;

    QVBoxLayout *m_teamsBox = nullptr;
    QList<AccountTeamRow> m_shownTeams;
    QString m_shownAccent; // the accent the controls were last painted in
    QSet<QUuid> m_askLeave;

    parts::TeamSwitch *m_watcher = nullptr;
    QWidget *m_minutes = nullptr;
    QList<std::pair<int, MinutesPill *>> m_pills;
    QWidget *m_minutesNote = nullptr;
    LineText *m_updateTitle = nullptr;
    Para *m_updateLine = nullptr;
    theme::HoverText *m_updateAction = nullptr;
    theme::HoverText *m_updateGet = nullptr;
    parts::TeamSwitch *m_notice = nullptr;
    QList<std::pair<QString, Swatch *>> m_swatches;

    QWidget *m_crop = nullptr; // dim + sheet over the viewport
};

// The pane for the workspace.
QWidget *makeAccountPane(parts::ScreenEnv &env, QWidget *parent);

} // namespace varno::account

namespace varno {
using account::makeAccountPane;
}
