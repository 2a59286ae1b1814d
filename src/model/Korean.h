#pragma once
// Korean particles after a word the user chose, and grapheme-safe initials and cuts.
// Particles read the composed (NFC) form, so a decomposed name gets the same particle.
#include <QString>

namespace Korean {

// How the word's last sound ends: no final consonant, ㄹ, or another final consonant.
enum class Final { None, Rieul, Other };
// Hangul by its final consonant; digits by their Korean reading (1 일, 3 삼, 6 육, 0 영…);
// Latin letters by their names (l 엘, m 엠, n 엔, r 알); anything else, or nothing, as None.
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

} // namespace Korean
