#pragma once
// The document panel of one item (a card, the now item, a timeline entry): folder, editable
// title, when line, memo, and the commands that fit its state. The host supplies where it stands,
// its width and the callbacks of the start/finish family. Renames, memo edits, folder moves and
// dropping a card go through its DocIntents; of the store the panel itself only reads, and asks
// for a save to show "저장됨" once the edit is on disk.
#include "ui/doc/FolderMenu.h"
#include "ui/doc/DocIntents.h"
#include "ui/doc/DocModel.h"
#include "ui/doc/Editors.h"
#include "ui/doc/FollowLater.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/TitleEditor.h"
#include "ui/theme/Controls.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace varno::kit {
class Refresh;
}

namespace varno::doc {

class CaretFollow;

class DocPanel : public QWidget
{
    Q_OBJECT
public:
    DocPanel(Store &store, DocActions actions, QWidget *parent = nullptr);
    ~DocPanel() override;

    // Another subject closes the menus and the question and starts fresh editors; the old memo
    // editor keeps writing to its own item until it is gone.
    void setSubject(const DocSubject &subject);
    std::optional<DocSubject> subject() const { return m_subject; }
    const DocShown &shown() const { return m_shown; }
    void setActions(DocActions a) { m_intents.setActions(std::move(a)); }

    // State for tests and hosts.
    bool folderMenuOpen() const { return m_folderMenu; }
    bool moreOpen() const { return m_more; }
    bool askSwitch() const { return m_askSwitch; }
    bool saved() const { return m_saved; }
    // The open folder menu, if any (in the window's overlay layer).
    doc::FolderMenu *folderMenu() const { return m_folderMenuWidget; }
    Bar currentBar() const { return m_bar; }
    text::TitleEditor *titleEditor() const { return m_editors.title(); }
    text::MemoArea *memoArea() const { return m_editors.memo(); }
    // Escape: closes the menus and the question first; otherwise asks the host to close.
    void escape();
    // Runs the bar's buttons by label (tests and accessibility).
    bool press(const QString &label);
    void toggleFolderMenu();
    void toggleMore();
    void chooseFolder(const QString &name);
    void dropCard();
    void startOrAsk();
    void answerKeep();
    void answerSwitch();

    // Delay before "저장됨" once typing pauses.
    static constexpr int kSavedDelayMs = 600;

    // The person is at the title or the memo: one of them has the keyboard and no press landed
    // outside the panel since.
    bool typing() const;
    // After a change of item the person did not make while they were at an editor, the panel
    // stays with the item being typed in (as it stands now: a now item that went shows as its
    // entry), says so with a notice, and follows once they leave the editors or ask.
    bool holding() const { return m_holding; }
    // Whether a change of item coming now would be held: a host that would take the panel away
    // (its item went) waits for the panel to follow.
    bool keepsItem() const;
    // A host about to take the panel away because its item went from outside asks first: while
    // the person is at an editor the panel stays on the words and says what happened; the host
    // goes on once they leave the editors (onFollow). False: nobody is typing here.
    bool holdForHost();
    // What the notice of a holding panel says.
    QString notice() const { return m_follow ? m_follow->notice() : QString(); }
    // The notice's "follow" (tests and accessibility press its button).
    void followNow();
    // Runs when a hold ends, before the panel follows its subject; true: the host took the panel
    // away (its item is gone), so it shows what it showed until it is gone.
    std::function<bool()> onFollow;
    // A press in the host that opens an item here (a row, the now row's title or memo line) is
    // the person's own step: a hold lets go, and the keys typed here go to that item's editor.
    // True when the person was typing here as they pressed: the item opened takes the keys.
    bool personsStep(const std::function<void()> &step);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void hideEvent(QHideEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    bool holdsKeys() const;

private:
    void refresh();
    // `keysFollow`: an editor being typed in gives the keyboard to its successor (the same item
    // goes on); otherwise the keyboard stays with the panel and the new pair starts without it.
    void rebuildEditors(bool keysFollow = false);
    void rebuildTop();
    void rebuildBar();
    void placeBar();
    void memoChanged(const DocShown &forItem, const QString &text);
    void setSaved(bool on);
    void go();
    void closeTransient();
    void watchEscape();
    void closeIfLeft();
    void watchKeys();
    void follow(bool asked);
    // Holds the panel on the item being typed in, saying what happened to it.
    void holdOn(const DocShown &held);
    // The item being typed in went and takes no text: what the editors hold becomes an inbox
    // card, and every key from here on lands there. The card as the panel then shows it.
    DocShown keepInInbox();
    // Marks a command of the panel's own: the changes it brings are the person's step here.
    class OwnStep
    {
    public:
        explicit OwnStep(DocPanel &panel);
        ~OwnStep();
        OwnStep(const OwnStep &) = delete;
        OwnStep &operator=(const OwnStep &) = delete;

    private:
        DocPanel &m_panel;
    };
    DocOrigin origin() const;

    Store &m_store;
    DocIntents m_intents;
    std::optional<DocSubject> m_subject;
    DocShown m_shown;
    bool m_folderMenu = false, m_more = false, m_saved = false, m_askSwitch = false;
    Bar m_bar = Bar::none;
    DocShown::Kind m_barFor = DocShown::Kind::gone;
    quint64 m_saveGen = 0;
    QTimer *m_saveTimer = nullptr;
    FollowLater *m_follow = nullptr;
    bool m_holding = false;
    bool m_barHolding = false;
    QString m_barNotice;
    QString m_barItem; // the item the bar's pair was drawn for (see shownKey)
    bool m_left = false;
    kit::Refresh *m_refresh = nullptr;

    QScrollArea *m_scroll = nullptr;
    // Keeps the memo's caret in sight above the floating bar.
    CaretFollow *m_caretFollow = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_top = nullptr;
    doc::Editors m_editors;
    QWidget *m_when = nullptr;
    QPointer<QWidget> m_barWidget;
    QPointer<doc::FolderMenu> m_folderMenuWidget;
    QPointer<QWidget> m_moreWidget;
    QPointer<QWidget> m_folderButton, m_moreButton;
    QWidget *m_savedLabel = nullptr;
    bool m_escapeWatch = false;
    bool m_closeAsked = false;
    // The panel closes once the person leaves its editors (its card went to the trash).
    bool m_closeWhenFollowed = false;
    // The hold is for an item that went, not for a change of subject an undo can take back.
    bool m_hostHold = false;
    // Where the editors' words go: the item they were built for, or the inbox card that took
    // them over when that item went.
    std::shared_ptr<DocShown> m_target;
    // The inbox card that took the words of an item that went.
    std::optional<QUuid> m_inboxKeep;
    int m_ownSteps = 0;
    QString m_topKey;
};

} // namespace varno::doc
