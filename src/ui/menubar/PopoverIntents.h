#pragma once
// What the tray popover's card asks for: the now item's undoable finish (the one store write),
// the memo and the app, the update, the tour's pick, and more or fewer of today's thoughts.
// The controller fills the hooks; a copy held by a button reaches nothing that is gone.
#include <QString>

#include <functional>

class Store;

namespace varno::menubar {

class PopoverIntents
{
public:
    struct Hooks {
        std::function<void()> close;        // the card closes before an action goes on
        std::function<void()> openNow;      // the now pane with its memo
        std::function<void()> showWindow;   // the main window forward
        std::function<void()> checkUpdates; // the update the card offers
        std::function<void()> choosePick;   // the tour's offered pick
        std::function<void()> toggleMore;   // all of today's thoughts, or the newest three
    };

    PopoverIntents(Store &store, Hooks hooks) : m_store(&store), m_hooks(std::move(hooks)) {}

    // Undoable, as the menu's finish is; the card closes. Only `item` (NowItem::key), the one the
    // card showed: nothing once another is under way.
    void finish(const QString &item) const;
    void openMemo() const;
    void getUpdate() const;
    void openApp() const;
    void choosePick() const { call(m_hooks.choosePick); }
    void toggleMore() const { call(m_hooks.toggleMore); }

private:
    static void call(const std::function<void()> &f)
    {
        if (f)
            f();
    }

    Store *m_store;
    Hooks m_hooks;
};

} // namespace varno::menubar
