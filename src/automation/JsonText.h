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
// The same from text that is already UTF-8.
void appendUtf8String(QByteArray &out, QByteArrayView utf8);

} // namespace JsonText
