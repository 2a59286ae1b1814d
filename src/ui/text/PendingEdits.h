#pragma once
// Typed text an editor still holds back from its owner: a title until editing ends, a syllable
// the input method is still composing. Every editor registers here, and quitting (or a session
// that ends) hands all of it over before the final save, so nothing typed is lost.
#include <QObject>

#include <functional>

namespace varno::text {

class PendingEdits
{
public:
    // `flush` hands the editor's held-back text to its owner; it is called until `editor` goes.
    static void watch(QObject *editor, std::function<void()> flush);
    // Every live editor's flush, in the order they registered; editing itself goes on.
    static void flushAll();
};

} // namespace varno::text
