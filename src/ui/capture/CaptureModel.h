#pragma once
// The one state object behind quick capture: the line being typed, where it goes (the user's
// own cards or a team), the folder picked for it, what is offered, the banner of the last
// capture, and the rules by which a trailing "#tag" names, completes to or asks for a folder.
// The floating sheet and the in-window sheet render the same instance. Main thread only.
#include "app/Ports.h"
#include "store/Store.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace varno::capture {

class CaptureModel final : public QObject
{
    Q_OBJECT
public:
    struct Target {
        QString id; // "me", or the team's id in upper case with hyphens
        QString name;
        Store::CaptureTarget target;
        bool operator==(const Target &) const = default;
    };
    struct Added {
        QString text;
        QString where_;
        bool operator==(const Added &) const = default;
    };
    struct Resolved {
        QString text;
        std::optional<QString> folder;
        bool created = false;
        bool operator==(const Resolved &) const = default;
    };
    // A "#name" running to the end of a text; start and length in UTF-16 units, "#" included.
    struct Tag {
        int start = 0;
        int length = 0;
        QString name;
        bool operator==(const Tag &) const = default;
    };
    // A line a closing left unsaved, with where it was going.
    struct Draft {
        QString text;
        Store::CaptureTarget target;
        std::optional<QString> folder;
        bool operator==(const Draft &) const = default;
    };
    enum class Field { text, shown, target, folder, menuOpen, added, failure, targets, folders, inAppMode, tour, shake,
                       drafts };

    // With a store, a new tag is only offered for a name the store would accept as a folder of
    // the destination (no reserved names, no line breaks, no duplicates).
    explicit CaptureModel(const Store *store = nullptr, QObject *parent = nullptr);

    static constexpr int kMaxTagLength = 30; // user-perceived characters

    // ---- published fields
    const QString &text() const { return m_text; }
    void setText(const QString &t);
    // The line as the field shows it, with the syllable an input method is still composing;
    // highlighting follows it, saving never does. Empty optional: same as text().
    QString shownText() const { return m_shown.value_or(m_text); }
    void setComposing(const std::optional<QString> &shown);
    const Store::CaptureTarget &target() const { return m_target; }
    void setTarget(const Store::CaptureTarget &t);
    const std::optional<QString> &folder() const { return m_folder; }
    void setFolder(const std::optional<QString> &f);
    bool menuOpen() const { return m_menuOpen; }
    void setMenuOpen(bool on);
    const std::optional<Added> &added() const { return m_added; }
    void setAdded(const std::optional<Added> &a);
    // Why the last Return filed nothing, shown in the banner's place until the next capture.
    const std::optional<QString> &failure() const { return m_failure; }
    void setFailure(const std::optional<QString> &f);
    const QList<Target> &targets() const { return m_targets; }
    void setTargets(const QList<Target> &t);
    const QStringList &folders() const { return m_folders; }
    void setFolders(const QStringList &f);
    bool inAppMode() const { return m_inAppMode; }
    void setInAppMode(bool on);
    const std::optional<TourSheetConfig> &tour() const { return m_tour; }
    void setTour(const std::optional<TourSheetConfig> &t);
    bool shake() const { return m_shake; }
    void setShake(bool on);
    // Lines left unsaved, newest first. A new showing starts with an empty field, so a line
    // typed at once is never glued to an older one; the older one is offered beside it.
    const QList<Draft> &drafts() const { return m_drafts; }
    // Keeps a line (blank ones are not kept); the same text is kept once. None goes by itself:
    // a line stays until it is filed, or brought back and emptied.
    void keepDraft(const Draft &d);
    // The draft kept as `was` (if any) grown into `d`: a line typed on after a closing.
    void replaceDraft(const QString &was, const Draft &d);
    // The newest draft into the field, where it was going when that destination is still
    // offered; a line in the field takes its place at the back of the list, so nothing goes.
    void recallDraft();
    // The field holds a line brought back from the drafts, typed on or not, since it was last
    // empty: it is a kept line, which Escape puts back rather than drops.
    bool fromDraft() const { return m_fromDraft; }
    // A line carried on to the other mode (or a showing over an open capture) stays what it was.
    void setFromDraft(bool on);

    // Frame of the live input in its window's content coordinates (top left origin).
    QRect inputFrame;
    std::function<void()> onSave;
    std::function<void()> onClose; // Escape: the line goes
    std::function<void()> onAside; // a click beside the card: the line waits for the next showing

    // ---- derived, computed on every read
    std::optional<Target> current() const;
    std::optional<QString> picked() const;
    QStringList chipFolders() const;
    std::optional<QString> newTag() const;      // on the shown text
    std::optional<QString> newTagOf(const QString &text) const; // on a given line
    std::optional<QString> typedFolder() const; // on the shown text

    // ---- operations
    static std::optional<Tag> trailingTag(const QString &text);
    // Every match of a folder's tag ("#name" as a whole word) in text, as (start, length).
    static QList<QPair<int, int>> tagMatches(const QString &folder, const QString &text);
    void nextFolder();
    // Shift+Tab: the next destination, wrapping, without a picked folder. Nothing with a single
    // destination or one no longer listed.
    void cycleTarget();
    Resolved resolve() const;

    // Canonical equivalence, prefixes by whole user-perceived characters.
    static bool startsWith(const QString &name, const QString &prefix);
    static int length(const QString &s); // user-perceived characters

Q_SIGNALS:
    void changed(varno::capture::CaptureModel::Field field);

private:
    std::optional<QString> completion(const QString &prefix) const;
    std::optional<QString> typedFolderOf(const QString &text) const;
    QStringList longestFirst() const;
    bool contains(const QString &name) const;

    const Store *m_store;
    QString m_text;
    std::optional<QString> m_shown;
    Store::CaptureTarget m_target;
    std::optional<QString> m_folder;
    bool m_menuOpen = false;
    std::optional<Added> m_added;
    std::optional<QString> m_failure;
    QList<Target> m_targets;
    QStringList m_folders;
    bool m_inAppMode = false;
    std::optional<TourSheetConfig> m_tour;
    bool m_shake = false;
    QList<Draft> m_drafts;
    bool m_fromDraft = false;
};

} // namespace varno::capture
