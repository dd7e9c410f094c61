#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace base {

// Failures inside the program are exceptions carrying a readable message.
class Error : public std::exception {
public:
    explicit Error(QString message);
    [[nodiscard]] const QString& message() const { return message_; }
    [[nodiscard]] const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// An operation asked at a moment when it cannot run ("Not signed in").
class StateError : public Error {
public:
    using Error::Error;
};

// A caller passed an argument that the operation refuses.
class ArgumentError : public Error {
public:
    using Error::Error;
};

// An awaited step did not finish in time.
class TimeoutError : public Error {
public:
    using Error::Error;
};

// The readable text of any failure, for snack bars and log lines.
[[nodiscard]] QString errorText(const std::exception& e);
[[nodiscard]] QString errorText(const std::exception_ptr& e);

}  // namespace base
