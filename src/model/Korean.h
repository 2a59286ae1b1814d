#pragma once
// Korean particles after a word the user chose, and grapheme-safe initials and cuts.
// Particles read the composed (NFC) form, so a decomposed name gets the same particle.
#include <QString>

namespace Korean {

// The one rule every screen uses for a particle after a name, read from the name's last
// Unicode scalar: a precomposed Hangul syllable by its final consonant (none, ㄹ, another);
// anything else (a digit, a Latin letter, a jamo, a symbol) and nothing at all as None, so
// "Kitchen" takes 가, 를 and 로.
enum class Final { None, Rieul, Other };
Final finalOf(const QString &word);

QString subjectParticle(const QString &after);   // 이 / 가
QString objectParticle(const QString &after);    // 을 / 를
QString topicParticle(const QString &after);     // 은 / 는
QString withParticle(const QString &after);      // 과 / 와
QString directionParticle(const QString &after); // 으로 / 로 (로 after ㄹ too)

// A team's name as a phrase about the team: "Quorvelle 팀", but "디자인팀" as it is, so a name
// that already says 팀 does not say it twice.
QString teamPhrase(const QString &name);

// The first grapheme of the trimmed, composed text, upper-cased where it has case.
QString initials(const QString &text);
// The first `n` graphemes of `text` (all of it when shorter; nothing for n <= 0).
QString cut(const QString &text, int n);
// A name inside a sentence that is wrapped where its width is not known (a toast, a card's
// body): whole up to `n` graphemes, else its first n - 1 and "…", so the sentence keeps to a line
// or two around it and its words stay.
inline constexpr int kNameInSentence = 30;
QString shortened(const QString &text, int n = kNameInSentence);

} // namespace Korean
