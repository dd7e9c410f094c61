#pragma once

#include <QList>
#include <QStringList>
#include <exception>
#include <optional>

#include "base/errors.h"
#include "base/stream.h"

namespace testing_support {

// Listens to a stream for as long as it lives and keeps what it delivered: every value, the
// latest, and the failures.
template <typename T>
class StreamCapture final {
public:
    explicit StreamCapture(const base::Stream<T>& stream) { listenTo(stream); }
    // Made and listened inside `who`'s environment (a TestEnvironment).
    template <typename Env, typename Make>
    StreamCapture(Env& who, Make&& make) {
        auto scope = who.scope();
        listenTo(make());
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // The latest value; none before the first.
    [[nodiscard]] const std::optional<T>& value() const { return latest_; }
    [[nodiscard]] const T& last() const { return values.last(); }
    [[nodiscard]] int count() const { return int(values.size()); }
    // The latest failure; null before the first.
    [[nodiscard]] std::exception_ptr error() const { return error_; }
    void cancel() { sub_.cancel(); }

    QList<T> values;
    QStringList errors;

private:
    void listenTo(const base::Stream<T>& stream) {
        sub_ = stream.listen(
            [this](const T& v) {
                values.append(v);
                latest_ = v;
            },
            [this](std::exception_ptr e) {
                error_ = e;
                errors.append(base::errorText(e));
            });
    }

    std::optional<T> latest_;
    std::exception_ptr error_;
    base::Subscription sub_;
};

}  // namespace testing_support
