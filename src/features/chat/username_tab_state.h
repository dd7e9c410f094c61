#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <optional>

#include "base/timer.h"
#include "core/firestore/fs_user.h"

class UsersRepo;

// The find-user screen's username tab: a lookup 350 ms after the last keystroke (or at
// once on submit) of the typed name in the usernames directory. A result that arrives after
// a newer search, or after the tab went away, is dropped; a failed search can be retried
// with the same text.
class UsernameTabState final : public QObject {
    Q_OBJECT
public:
    static constexpr base::Millis kDebounce{350};

    explicit UsernameTabState(QObject* parent = nullptr);

    // Every edit of the field.
    void setText(const QString& text);
    // Submit or the search button.
    void lookupNow();

    [[nodiscard]] bool isBusy() const { return busy_; }
    [[nodiscard]] const std::optional<FsUser>& found() const { return found_; }
    [[nodiscard]] const std::optional<QString>& error() const { return error_; }
    [[nodiscard]] const QString& lastQuery() const { return lastQuery_; }

    // The query a text stands for: trimmed, lower-cased, one leading "@" dropped.
    [[nodiscard]] static QString queryOf(const QString& text);

signals:
    void changed();

private:
    [[nodiscard]] QCoro::Task<> lookup(QString query, quint64 generation);

    UsersRepo& users_;
    base::Timer debounce_;
    QString text_;
    QString lastQuery_;
    quint64 generation_ = 0;
    bool busy_ = false;
    std::optional<FsUser> found_;
    std::optional<QString> error_;
};
