/*
 * Gives the model tests readable QString values in GoogleTest's failure messages, short builders
 * for JSON objects and UTC times, and two fixed ids.
 */
#pragma once

#include "model/AppState.h"
#include "model/Uuid.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

/* Text that does not parse, or whose top level is not an object, gives an empty object. */
inline QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

inline QDateTime utc(const char *rfc3339)
{
    return QDateTime::fromString(QString::fromLatin1(rfc3339), Qt::ISODate).toUTC();
}

inline const char *kId1 = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
inline const char *kId2 = "0C7E5A4E-1D2B-4C3A-9F8E-7D6C5B4A3F21";
