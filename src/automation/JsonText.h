#pragma once

// Fast JSON text for the bridge's large replies (a list of thousands of cards
// passes through twice per tool call). Compact output is byte for byte what
// QJsonDocument writes; the indented form uses two spaces a level. Object keys
// come in QJsonObject order, which is sorted. Strings are written as UTF-8 with
// only the escapes JSON requires.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringView>

namespace JsonText {

QByteArray compact(const QJsonObject &o);
QByteArray indented(const QJsonObject &o);

void appendValue(QByteArray &out, const QJsonValue &v, int indent = -1);
// A JSON string literal, quotes included, from UTF-16 (lone surrogates become U+FFFD).
void appendString(QByteArray &out, QStringView s);
// The same from text that is already well-formed UTF-8; with `asciiOnly` every
// character past ASCII is written as a \u escape (a surrogate pair past U+FFFF).
void appendUtf8String(QByteArray &out, QByteArrayView utf8, bool asciiOnly = false);
// Valid JSON text with every character past ASCII inside its strings written
// as \u escapes: the same value, cheaper for many readers to decode.
QByteArray asciiOnly(QByteArray json);

// Re-indents compact JSON text of one object the way indented() writes it,
// leaving out the top-level member named `skipKey` (its raw value goes to
// `skipped`, empty when there is none). The text is checked as it goes.
// Gives false, and the caller falls back to parsing, when the text is not a
// JSON object, holds invalid UTF-8, or has keys that are not plain ASCII in
// strictly ascending order (the order indented() would give).
bool reindentObject(QByteArrayView compactJson, QByteArrayView skipKey, QByteArray &pretty, QByteArray &skipped);

} // namespace JsonText
