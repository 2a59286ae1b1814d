#include "ui/doc/MergeClash.h"

#include "store/Store.h"

namespace varno::doc {

namespace {
// Long enough to read a sentence of two parts.
constexpr double kToastSeconds = 8;
constexpr qsizetype kSubjectMax = 30;

QString oneLineCut(const QString &s)
{
    QString t = s.simplified();
    if (t.size() > kSubjectMax) {
        qsizetype cut = kSubjectMax;
        if (t.at(cut - 1).isHighSurrogate())
            --cut;
        t = t.left(cut) + QStringLiteral("…");
    }
    return t;
}
} // namespace

QString clashCardTitle(ClashOf what, const QString &subject, bool byAssistant)
{
    const QString who = byAssistant ? QStringLiteral("어시스턴트가 쓴 ") : QStringLiteral("팀원이 쓴 ");
    QString head;
    switch (what) {
    case ClashOf::TeamCardTitle: head = who + QStringLiteral("카드 제목"); break;
    case ClashOf::TeamCardMemo: head = who + QStringLiteral("카드 메모"); break;
    case ClashOf::TeamDesc: head = who + QStringLiteral("팀 설명"); break;
    case ClashOf::Memo: head = byAssistant ? QStringLiteral("어시스턴트가 쓴 메모") : QStringLiteral("다른 곳에서 고친 메모"); break;
    }
    const QString s = oneLineCut(subject);
    return s.isEmpty() ? head : head + QStringLiteral(" · ") + s;
}

QString clashToast(ClashOf what, bool byAssistant)
{
    QString object;
    switch (what) {
    case ClashOf::TeamCardTitle: object = QStringLiteral("카드 제목은"); break;
    case ClashOf::TeamCardMemo: object = QStringLiteral("카드 메모는"); break;
    case ClashOf::TeamDesc: object = QStringLiteral("팀 설명은"); break;
    case ClashOf::Memo: object = QStringLiteral("메모는"); break;
    }
    if (byAssistant)
        return QStringLiteral("어시스턴트도 같은 곳을 고친 ") + object
               + QStringLiteral(" 내가 쓴 대로 두었어요 · 어시스턴트가 쓴 글은 모아둔 일에 있어요");
    if (what == ClashOf::Memo)
        return QStringLiteral("다른 곳에서도 같은 곳을 고친 메모는 내가 쓴 대로 두었어요 · 그 글은 모아둔 일에 있어요");
    return QStringLiteral("팀원도 같은 곳을 고친 ") + object
           + QStringLiteral(" 내가 쓴 대로 두었어요 · 팀원이 쓴 글은 모아둔 일에 있어요");
}

void keepTheirs(Store &store, ClashOf what, const QString &subject, const QString &theirs)
{
    const bool byAssistant = store.assistantWrote(theirs);
    // Theirs emptied the words: there is nothing to hand on, and the toast would point at nothing.
    if (store.keepInInbox(clashCardTitle(what, subject, byAssistant), theirs))
        store.showToast(clashToast(what, byAssistant), kToastSeconds);
}

} // namespace varno::doc
