#pragma once

// The side panel of one team card: folder, request, title, assignee, shared memo and the
// footer of what the user can do with it. It follows UIState::teamDoc and draws nothing for a
// card that is gone.
#include "app/Navigation.h"
#include "ui/doc/Editors.h"
#include "ui/doc/FollowLater.h"
#include "ui/team/TeamDocIntents.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/team/TeamModel.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/TitleEditor.h"

#include <QPointer>
#include <memory>
#include <QWidget>

class QLabel;
namespace varno::teamui {
class WashLine;
}
class QVBoxLayout;
class QHBoxLayout;
namespace varno::kit {
class Refresh;
}
namespace varno::parts {
class PulseRing;
}
namespace varno::doc {
class CaretFollow;
}

namespace varno::teamui {

class TeamDocPanel : public QWidget
{
    Q_OBJECT
public:
    TeamDocPanel(varno::parts::ScreenEnv env, QWidget *parent = nullptr);
    ~TeamDocPanel() override;
    void refreshNow();

    std::optional<varno::TeamDocRef> ref() const { return m_ref; }
    Footer footerState() const { return m_footer; }
    bool shown() const; // the card exists
    QString assignText() const;
    QString assignShown() const { return m_assignShown; } // as cut to the panel's width
    QString badgeText() const;
    text::TitleEditor *titleEditor() const { return m_editors.title(); }
    text::MemoArea *memoArea() const { return m_editors.memo(); }
    // The memo write path: decides at write time whether the card is the now item.
    void writeMemo(const varno::TeamDocRef &ref, const QString &text);
    // Footer actions.
    void finish();
    void startNow();
    void setAside();
    void accept();
    void trash();
    void close();
    // Menus.
    void toggleFolderMenu();
    void chooseFolder(const QString &name);
    void toggleAssign();
    void assignTo(const std::optional<QString> &name, const std::optional<QUuid> &userID = std::nullopt);
    QWidget *folderMenu() const { return m_folderMenu; }
    QWidget *assignMenu() const { return m_assignMenu; }
    parts::PulseRing *pulse() const { return m_pulse; }
    // The card went (a team-mate trashed or moved it) while the person was at its editors: the
    // panel stays on the words, says where they are, and every key lands in that inbox card
    // until the person leaves the editors.
    bool holding() const { return m_keptIn.has_value(); }
    std::optional<QUuid> keptIn() const { return m_keptIn; }
    QString notice() const;
    // The quiet line under the assignee while the memo's words are not yet the team's (held after
    // a second clash, or waiting for the connection or a retry); empty when it is hidden.
    QString unsentSign() const;
    // Where the words held after a second clash are kept on disk meanwhile.
    std::optional<QUuid> heldIn() const { return m_heldIn; }
    // Whether the panel keeps `ref` open though its card is gone (dropVanishedDoc asks).
    bool keeps(const varno::TeamDocRef &ref) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    bool holdsKeys() const;

private:
    void build();
    qreal hostWidth() const;
    void placeFooter();
    void rebuildEditors();
    void rebuildFooter(Footer f, const QString &folder, const TeamCard &card);
    void closeMenus();
    void closeFolderMenu();
    void holdGone();
    void endHold();
    void placeNotice();
    // The memo held from the team after a second clash: every key goes to one inbox card, with
    // the line that says why, until the person leaves the memo and the words go into the card.
    void keepHeld(const varno::TeamDocRef &ref, const QString &mine);
    void heldEnded(const varno::TeamDocRef &ref);
    void refreshUnsent();
    // The memo's end scrolls clear of what floats over the panel's lower end (the footer, the
    // hold's notice over it), and the caret is brought above the higher of them.
    void keepMemoClear();
    QWidget *floatingOverMemo() const;

    varno::parts::ScreenEnv m_env;
    Store &m_store;
    varno::UIState &m_ui;
    TeamDocIntents m_intents;
    kit::Refresh *m_refresh;
    std::optional<varno::TeamDocRef> m_ref;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_folderButton = nullptr;
    WashLine *m_badge = nullptr;
    QWidget *m_assignRow = nullptr;
    QString m_assignShown;
    parts::PulseRing *m_pulse = nullptr;
    // A team-mate's change to the title or memo joins what the person is typing.
    doc::Editors m_editors{this, true};
    QWidget *m_footerHost = nullptr;
    // Keeps the memo's caret in sight above the footer.
    doc::CaretFollow *m_follow = nullptr;
    QHBoxLayout *m_footerLayout = nullptr;
    QPointer<QWidget> m_footerWidget;
    QPointer<QWidget> m_folderMenu;
    QPointer<QWidget> m_assignMenu;
    Footer m_footer = Footer::open;
    bool m_footerBuilt = false;
    QString m_footerKey;
    bool m_done = false;
    std::optional<QString> m_doer;
    // Where the words of a card that went are kept: an inbox card, and the line kept under
    // them there (why they are there).
    std::optional<QUuid> m_keptIn;
    QString m_keptTail;
    QString m_lastTitle;
    std::shared_ptr<std::optional<QUuid>> m_keptTo = std::make_shared<std::optional<QUuid>>();
    doc::FollowLater *m_hold = nullptr;
    QPointer<QWidget> m_notice;
    std::optional<QUuid> m_heldIn;
    QLabel *m_unsent = nullptr;
};

QWidget *makeTeamCardPanel(varno::parts::ScreenEnv &env, QWidget *parent);

// Closes the card panel when its card is gone (trashed or moved away by a team-mate), so no
// blank band, hidden avatars or hidden capture button are left behind. True when it closed.
// A panel being typed in keeps its card's ref while the card is gone (see TeamDocPanel::keeps).
bool dropVanishedDoc(const Store &store, varno::UIState &ui);
void registerTeamDocPanel(TeamDocPanel *panel);
bool teamDocKept(const varno::TeamDocRef &ref);

} // namespace varno::teamui
