#pragma once
// The works list as values: folder names and counts, the sections, the flat item list the
// painted list shows, the chip drag rules, and the texts of hints, questions and toasts.
// Pure functions of the state (and of a memo-lead cache that only speeds them up).
#include "model/AppState.h"
#include "ui/kit/PlainText.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace varno::workspace {

inline const QString kAll = QStringLiteral("전체");

// "모아둔 일" followed by the folders in the user's order.
QStringList names(const AppState &s);
// The inbox's or a folder's cards; none for a missing folder.
const QList<Card> &cardsOf(const AppState &s, const QString &name);
int countOf(const AppState &s, const QString &name);
// Cards of every listed place; cards under keys outside the order are not counted.
int total(const AppState &s);
// The selected segment when it still names a place, else none ("all").
std::optional<QString> segment(const AppState &s, const std::optional<QString> &worksSeg);
bool contains(const QStringList &list, const QString &name);

// One section of the list.
struct Group {
    QString name;  // "모아둔 일" for the inbox
    bool empty = false; // a selected segment without cards
};
std::vector<Group> groups(const AppState &s, const std::optional<QString> &seg);

// The lead of each card's memo, re-parsed only when that card's note changed; also keeps each
// card's key text so a rebuild formats no ids.
class LeadCache
{
public:
    struct Entry {
        QString note;
        QString lead;
        QString key;
    };
    // One cache for the process: a works pane opened again finds its cards' leads ready.
    static LeadCache &shared();
    const Entry &get(const Card &card);
    // The keys and lead flags of a whole list, kept while the list itself is unchanged (a folder
    // moved, another folder changed): no card of it is looked at again. The group holds the list
    // it was read from: while held, that list's data cannot be freed and handed to a later list,
    // nor changed in place, so the same data is the same cards.
    struct Group {
        QList<Card> list;
        std::vector<QString> keys;
        std::vector<bool> leads;
    };
    const Group &group(const QString &name, const QList<Card> &cards);
    // Forgets lists not seen since the last sweep, and cards once the cache outgrows the `listed`
    // cards twice over, so it cannot grow without bound.
    void sweep(qsizetype listed);
    qsizetype size() const { return m_map.size(); }
    int parses() const { return m_parses; }

private:
    struct Slot {
        Entry e;
        quint32 seen = 0;
    };
    QHash<QUuid, Slot> m_map;
    struct GroupSlot {
        Group g;
        quint32 seen = 0;
    };
    QHash<QString, GroupSlot> m_groups;
    quint32 m_gen = 1;
    int m_parses = 0;
};

// One item of the flat list, top to bottom; `gap` is the space above its content, included in
// `height`.
struct Item {
    enum class Kind { folderHint, segRow, header, card, emptyFolder, emptyAll, bottom };
    Kind kind = Kind::card;
    QString key;
    int height = 0;
    int gap = 0;
    QString group;      // the section's name (headers, cards, empty hints)
    int count = 0;      // headers: the card count
    int index = -1;     // cards: position in the section's list
    bool hasLead = false;
    bool isNow = false;
};

// Heights the list needs from the views it hosts (measured once per width).
struct Heights {
    int folderHint = 40;
    int segRow = 28;
    int header = 16;
    int emptyFolder = 200;
    int emptyAll = 200;
    int rowPlain = 40;
    int rowLead = 60;
};

struct Layout {
    static constexpr int padTop = 30;
    static constexpr int hintGap = 14;     // below the folder hint
    static constexpr int sectionsGap = 4;  // above the sections
    static constexpr int groupGap = 22;    // above each section
    static constexpr int headerBelow = 4;
    static constexpr int emptyFolderGap = 38;
    static constexpr int emptyAllGap = 60;
};

// One pass over the cards. `pickFor` hides the empty-folder hint of the folder it serves.
std::vector<Item> items(const AppState &s, const std::optional<QString> &worksSeg,
                        const std::optional<QString> &pickFor, const Heights &h, LeadCache &leads);

// ---- chip drags

// The drag of one folder chip: which chip it carries and the chip it just swapped with (whose
// enter is ignored until the pointer leaves it, so unequal widths do not flip back and forth).
struct ChipDrag {
    std::optional<QString> dragging;
    std::optional<QString> justSwapped;
    std::optional<QString> over; // the chip under the pointer

    // Starts a drag of `name`; the inbox never drags.
    bool start(const QString &name);
    // The pointer is now over `target` (none: over no chip). Returns the move to make (dragged,
    // target) or none. Only folders of `order` are targets; "전체" and the inbox never are.
    std::optional<std::pair<QString, QString>> hover(const std::optional<QString> &target, const QStringList &order);
    // The drag ended, however it ended.
    void end() { *this = ChipDrag(); }
};

// ---- texts

// "‘X’를 삭제했습니다." or "‘X’를 삭제하고 n장을 모아둔 일로 옮겼습니다."
// A folder's name inside a sentence (a toast, an empty hint): cut with "…" past this many
// graphemes, keeping its start.
inline constexpr int kSentenceNameMax = kit::PlainText::kNameInSentence;
QString nameInSentence(const QString &name);
QString folderDeletedToast(const QString &name, qint64 moved);
// The folder menu's delete question.
QString deleteQuestion(const QString &name, qint64 n);
// The same question with the name marked, so that only the name gives way.
kit::PlainText::Sentence deleteQuestionLine(const QString &name, qint64 n);

struct EmptyHint {
    QString title;
    QString hint;
    QString link;          // empty: none
    bool keys = false;     // the hot-key picture instead of the input line
    std::optional<QString> tag;
    QString arrow;
};
EmptyHint emptyFolderHint(const QString &name, int total, bool inboxHasCards);

inline const QString kFolderHintText =
    QStringLiteral("아직 폴더를 만들지 않았습니다. 비슷한 게 여럿 모이면 그때 묶으면 됩니다.");
inline const QString kFirstTitle = QStringLiteral("두 키를 눌러 첫 할 일을 적어요");
// In this desktop's key words ("Alt를 누른 채 …").
QString firstHint();

// ---- import popover

struct Source {
    QString name;
    QList<Card> cards;
};
// Every other place with cards, the inbox first, in order.
std::vector<Source> importSources(const AppState &s, const QString &folder);
// The ticked cards still listed, in ticking order: what the button counts and imports.
QList<QUuid> livePicks(const QList<QUuid> &picks, const std::vector<Source> &sources);
QString importLabel(int n); // "골라주세요" or "n개 가져오기"
QString importSubtitle(const QString &folder);
// The same, its folder's name the part a narrow line cuts.
kit::PlainText::NamedLine importSubtitleLine(const QString &folder);
QList<QUuid> togglePick(QList<QUuid> picks, const QUuid &id);

// Document panel width beside the list.
int panelWidth(int avail);

} // namespace varno::workspace
