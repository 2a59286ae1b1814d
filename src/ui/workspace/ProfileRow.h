#pragma once
// The user's own row at the foot of the sidebar, and its menu of account-level actions, which
// opens above the row in the window's overlay layer.
#include "team/TeamSync.h"
#include "ui/parts/TeamFlowUi.h"
#include "ui/workspace/WorkspaceControls.h"
#include "ui/workspace/WorkspaceModel.h"

#include <QImage>

namespace varno {
class UIState;
}
namespace varno::parts {
struct ScreenEnv;
}
namespace varno::workspace {


// Starts the account sign-in, or opens its sheet directly when team sync is not running.
void startAccountLogin(parts::ScreenEnv &env);

class ProfileRow final : public PressArea {
    Q_OBJECT
public:
    static constexpr int kHeight = 42;
    explicit ProfileRow(parts::ScreenEnv &env, QWidget *parent = nullptr);
    void refresh();
    QString name() const { return m_name; }
    QString status() const { return m_status; }
    // The status as the row shows it at its width.
    QString shownStatus() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QRectF statusRect() const;
    void fitStatus();
    parts::ScreenEnv &m_env;
    QString m_name;
    QString m_initial;
    QString m_status;
    QString m_shown; // m_status fitted to the row
    QImage m_photo;
    QColor m_accent; // the avatar's disc without a photo
    bool m_open = false;
};

class ProfileMenu final : public QWidget {
    Q_OBJECT
public:
    ProfileMenu(parts::ScreenEnv &env, ProfileRow *row, QWidget *parent);
    ~ProfileMenu() override;
    // Rebuilds the entries for the sign-in state; no-op when unchanged.
    void refresh();
    // Shows or hides the menu for UIState::profileMenu; fades with a small rise.
    void follow(bool open);
    QList<MenuLine *> lines() const;
    // Keeps the card as wide as the row and over it.
    void fitWidth();
    // The card inside the widget's shadow margins.
    QRectF card() const;
    // Room around the card for its shadow.
    static int reach();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void run(MenuEntry::Act act);
    void pressOnCardOnly();
    QPoint offset() const;
    parts::ScreenEnv &m_env;
    ProfileRow *m_row;
    QList<MenuEntry> m_entries;
    bool m_built = false;
    int m_left = 0; // the shadow's margin on the left, cut to the room before the window's edge
};

} // namespace varno::workspace
