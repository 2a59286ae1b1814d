#include "ui/doc/MergeClash.h"

#include "model/Text.h"
#include "store/Store.h"

#include <QDebug>

namespace varno::doc {

namespace {
// Long enough to read a sentence of two parts.
constexpr double kToastSeconds = 8;
constexpr qsizetype kSubjectMax = 30;
// A clash whose words an inbox card took this recently is one seen already.
constexpr qint64 kRepeatMs = 10000;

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

bool keptJustNow(const Store &store, const QString &title, const QString &theirs)
{
    // Compared as the inbox keeps them.
    const QString kept = Text::titleForm(title);
    const QString words = Text::memoForm(theirs);
    const QDateTime now = store.currentTime();
    for (const Card &c : store.s().inbox) {
        const qint64 age = c.createdAt.msecsTo(now);
        if (c.text == kept && c.note == words && age >= 0 && age < kRepeatMs)
            return true;
    }
    return false;
}

void keepTheirs(Store &store, ClashOf what, const QString &subject, const QString &theirs)
{
    const bool byAssistant = store.assistantWrote(theirs);
    const QString title = clashCardTitle(what, subject, byAssistant);
    if (keptJustNow(store, title, theirs)) {
        // The same words came round again: they are in the inbox already, and a second card (and
        // the next toast, and the next refresh it brings) would only feed a loop.
        qInfo().noquote() << QStringLiteral("[varno] 같은 충돌이 되풀이되어 모아둔 일에 다시 넣지 않았습니다: ") + title;
        return;
    }
    // Theirs emptied the words: there is nothing to hand on, and the toast would point at nothing.
    if (store.keepInInbox(title, theirs))
        store.showToast(clashToast(what, byAssistant), kToastSeconds);
}

} // namespace varno::doc
