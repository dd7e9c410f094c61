#pragma once

#include <QList>
#include <QWidget>

#include "core/firestore/fs_user.h"

class QVBoxLayout;

// The raised panel over the composer while a mention is typed: one row per candidate
// (avatar, name, "@" + username), at most 200 px high. A click picks that member; so does
// Enter or Tab on the highlighted row, which the arrow keys move.
class MentionSuggestions final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 200;

    explicit MentionSuggestions(QWidget* parent = nullptr);

    void setCandidates(const QList<FsUser>& candidates);
    [[nodiscard]] const QList<FsUser>& candidates() const { return candidates_; }
    // The row of a candidate (tests click it).
    [[nodiscard]] QWidget* rowAt(int index) const;
    // The highlighted row (the first after every new list).
    [[nodiscard]] int current() const { return current_; }
    // Up and Down move the highlight, Enter and Tab pick it; whether the key was used.
    bool handleKey(int key);

    // The row's title: the display name, or "@" + username without one.
    [[nodiscard]] static QString titleFor(const FsUser& user);

signals:
    void picked(const FsUser& user);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setCurrent(int index);

    QList<FsUser> candidates_;
    int current_ = 0;
    QWidget* list_;
    QVBoxLayout* rows_;
};
