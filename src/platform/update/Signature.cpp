#include "platform/update/Signature.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace varno::update {

namespace {

bool verify(const uchar *message, size_t size, const QByteArray &publicKey, const QByteArray &signature)
{
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()), 32),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()), 64, message,
                            size)
        == 1;
}

} // namespace

bool verifyBytes(const QByteArray &message, const QByteArray &publicKey, const QByteArray &signature)
{
    return verify(reinterpret_cast<const uchar *>(message.constData()), size_t(message.size()), publicKey, signature);
}

bool verifyFile(const QString &path, const QByteArray &publicKey, const QByteArray &signature, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the download: %1").arg(file.errorString());
        return false;
    }
    const qint64 size = file.size();
    static const uchar empty = 0;
    const uchar *data = size > 0 ? file.map(0, size) : &empty;
    if (!data) {
        if (error)
            *error = QStringLiteral("cannot map the download: %1").arg(file.errorString());
        return false;
    }
    const bool ok = verify(data, size_t(size), publicKey, signature);
    if (size > 0)
        file.unmap(const_cast<uchar *>(data));
    if (!ok && error)
        *error = QStringLiteral("the archive's signature does not match the release key");
    return ok;
}

} // namespace varno::update
