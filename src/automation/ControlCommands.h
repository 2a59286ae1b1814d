#pragma once

// One control request run against the Store, on the main thread:
//
//   QJsonObject reply = ControlCommands(store).handle(request);
//   QByteArray text = ControlCommands(store).reply(request);   // the same as compact JSON
//
// Commands "list", "start", "note", "finish", "aside", "add". A success is the
// command's payload plus "ok": true; a failure is exactly {"ok": false,
// "error": text} and changes nothing. Every change goes through the same Store
// operations the windows use, so it shows at once and is saved as usual.

#include <QJsonObject>

class Store;

class ControlCommands
{
public:
    explicit ControlCommands(Store &store) : m_store(store) {}

    QJsonObject handle(const QJsonObject &request);
    // The reply written as compact JSON with sorted keys. A list of thousands of
    // cards is written straight to text, without building objects first.
    QByteArray reply(const QJsonObject &request);

private:
    Store &m_store;
};
