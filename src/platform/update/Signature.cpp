/*
 * Checks Ed25519 signatures over bytes in memory or over a file mapped into memory. Both public
 * functions go through verify, which takes its libcrypto functions from a table that crypto()
 * fills on first use and keeps for the life of the process. Inside, a library that cannot be used
 * is told apart from a signature that does not hold: verifyFile gives each its own error text,
 * while verifyBytes returns false for both.
 */
#include "platform/update/Signature.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <memory>

#include <dlfcn.h>

namespace varno::update {

namespace {

// The crypto library is opened on the first check, not linked: relocating it cost every start
// a few milliseconds, and only a downloaded update is ever checked.
struct Crypto {
    // decltype takes each pointer's type from the OpenSSL headers without creating a link
    // dependency on the function.
    decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;
    // True only when all the pointers above were found, so callers test one flag before using any
    // of them.
    bool loaded = false;
};

template <class F>
void resolve(void *lib, const char *name, F &out)
{
    out = reinterpret_cast<F>(dlsym(lib, name));
}

const Crypto &crypto()
{
    // Initialised once, even with several threads calling. A failed load is remembered too, so a
    // library that turns up later is noticed only by a new process.
    static const Crypto c = [] {
        Crypto c;
        // The library this was built against, by its ABI name: never an older or newer one.
        void *lib = dlopen("libcrypto.so." QT_STRINGIFY(OPENSSL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return c;
        // The handle is not closed after this, since the pointers lead into the loaded library. A
        // name that is not found gives null and leaves `loaded` false.
        resolve(lib, "EVP_PKEY_new_raw_public_key", c.newRawPublicKey);
        resolve(lib, "EVP_PKEY_free", c.freeKey);
        resolve(lib, "EVP_MD_CTX_new", c.newContext);
        resolve(lib, "EVP_MD_CTX_free", c.freeContext);
        resolve(lib, "EVP_DigestVerifyInit", c.verifyInit);
        resolve(lib, "EVP_DigestVerify", c.verify);
        c.loaded = c.newRawPublicKey && c.freeKey && c.newContext && c.freeContext && c.verifyInit && c.verify;
        return c;
    }();
    return c;
}

enum class Check { Valid, Invalid, NoCrypto };

Check verify(const uchar *message, size_t size, const QByteArray &publicKey, const QByteArray &signature)
{
    // The calls below pass 32 and 64 as fixed lengths, so shorter arrays would be read past their
    // end.
    if (publicKey.size() != 32 || signature.size() != 64)
        return Check::Invalid;
    const Crypto &c = crypto();
    if (!c.loaded)
        return Check::NoCrypto;
    // Each pointer frees its object with the library's own function. The context is declared after
    // the key and is therefore released before it.
    std::unique_ptr<EVP_PKEY, decltype(c.freeKey)> key(
        c.newRawPublicKey(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.constData()), 32),
        c.freeKey);
    if (!key)
        return Check::Invalid;
    std::unique_ptr<EVP_MD_CTX, decltype(c.freeContext)> ctx(c.newContext(), c.freeContext);
    // Ed25519 takes no separate digest, so the digest argument has to be null.
    if (!ctx || c.verifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return Check::Invalid;
    // Only 1 means a match; 0 and negative results are both treated as invalid.
    return c.verify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()), 64, message, size) == 1
               ? Check::Valid
               : Check::Invalid;
}

} // namespace

bool verifyBytes(const QByteArray &message, const QByteArray &publicKey, const QByteArray &signature)
{
    return verify(reinterpret_cast<const uchar *>(message.constData()), size_t(message.size()), publicKey, signature)
        == Check::Valid;
}

// `error` may be null, and it is left untouched when the signature holds.
bool verifyFile(const QString &path, const QByteArray &publicKey, const QByteArray &signature, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the download: %1").arg(file.errorString());
        return false;
    }
    const qint64 size = file.size();
    // An empty file cannot be mapped, so this byte supplies a non-null address to pass along with
    // size 0. Only a real mapping is undone after the check.
    static const uchar empty = 0;
    const uchar *data = size > 0 ? file.map(0, size) : &empty;
    if (!data) {
        if (error)
            *error = QStringLiteral("cannot map the download: %1").arg(file.errorString());
        return false;
    }
    const Check check = verify(data, size_t(size), publicKey, signature);
    if (size > 0)
        file.unmap(const_cast<uchar *>(data));
    if (check == Check::NoCrypto && error)
        *error = QStringLiteral("cannot check the signature: libcrypto.so.%1 is missing").arg(OPENSSL_VERSION_MAJOR);
    else if (check == Check::Invalid && error)
        *error = QStringLiteral("the archive's signature does not match the release key");
    return check == Check::Valid;
}

} // namespace varno::update
