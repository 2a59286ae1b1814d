#pragma once

#include <QByteArray>
#include <QString>

namespace varno::update {

// Whether `signature` (64 bytes) is the Ed25519 signature of the file at `path` by the
// holder of `publicKey` (32 raw bytes). The file is read whole: Ed25519 signs the message
// itself, not a digest of it.
bool verifyFile(const QString &path, const QByteArray &publicKey, const QByteArray &signature, QString *error);

bool verifyBytes(const QByteArray &message, const QByteArray &publicKey, const QByteArray &signature);

} // namespace varno::update
