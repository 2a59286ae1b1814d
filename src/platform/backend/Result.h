#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace varno::backend {

// What went wrong with one call. `message` is the server's own text, kept word for word:
// the team sync engine classifies failures by the words in it ("expired", "rate limit",
// "invite not found" ...), so nothing here rewrites or translates it.
struct Error {
    enum class Kind {
        Network,       // no connection, refused, DNS, TLS: the transport failed
        Timeout,       // no answer within the request time-out
        Http,          // the server answered with an error status (its text is in `message`)
        BadReply,      // the server answered, but not with what the call expects (not JSON, wrong shape)
        NoSession,     // the call needs a signed-in user and there is none
        NotConfigured, // no project URL or key: teams are unavailable until configured
        Channel,       // a realtime channel was refused, failed or gave up
        Aborted,       // the call was cancelled (client shut down, channel removed)
        Invalid,       // the call itself was refused before sending (an update without a filter)
    };

    Kind kind = Kind::Network;
    int httpStatus = 0;  // set for Http (and for BadReply when the status was known)
    QString code;        // the server's machine code when it sent one ("otp_expired", "P0001", "23505")
    QString message;     // the server's message text, or our own text for transport faults

    // One line for logs and for classification: the message, then the code in brackets when
    // there is one and the message does not already contain it. Transport faults (Network,
    // Timeout) start with "offline: " so a caller can tell "no connection" by its words too.
    QString description() const;

    // Network or Timeout: the request may have never reached the server.
    bool isOffline() const { return kind == Kind::Network || kind == Kind::Timeout; }

    static Error make(Kind kind, QString message, int httpStatus = 0, QString code = {})
    {
        Error e;
        e.kind = kind;
        e.message = std::move(message);
        e.httpStatus = httpStatus;
        e.code = std::move(code);
        return e;
    }
};

// A value or an Error. Small on purpose: the callers test ok(), then read value() or error().
// Both are plain members, always made: GCC's Release build lost track of which side of a
// std::variant was alive as it moved one and warned of the other side's parts being read.
template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : failed_(true), e_(std::move(error)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    const T &value() const & { Q_ASSERT(ok()); return value_; }
    T &value() & { Q_ASSERT(ok()); return value_; }
    T &&value() && { Q_ASSERT(ok()); return std::move(value_); }
    const Error &error() const { return e_; }

private:
    T value_{};
    bool failed_ = false;
    Error e_;
};

template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : failed_(true), e_(std::move(error)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error &error() const { return e_; }

private:
    bool failed_ = false;
    Error e_;
};

// Every asynchronous call of the client ends by calling one of these exactly once, on the
// main thread, unless the call's context object was destroyed first (then it is dropped).
template <class T>
using Callback = std::function<void(Result<T>)>;

} // namespace varno::backend
