#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_meeting.h"

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;
class ListEntryButton;
class MyChatsFeed;

// What the cancel sheet was closed with.
struct CancelChoice final {
    QString reason;               // without surrounding blanks
    std::optional<FsChat> group;  // where to post the notice
};

// The sheet that asks before a host cancels a meeting: a note on who is told, an optional
// reason, an optional group chat to post the notice in, and "Keep meeting" or "Cancel
// meeting". It keeps its text and choice while it is open.
class CancelMeetingSheet final : public QWidget {
    Q_OBJECT
public:
    // `chats`: the home screen's chat list, for the group picker.
    explicit CancelMeetingSheet(const FsMeeting& meeting, MyChatsFeed* chats = nullptr,
                                QWidget* parent = nullptr);

    [[nodiscard]] QPlainTextEdit* reasonField() const { return reason_; }
    [[nodiscard]] QAbstractButton* keepButton() const { return keep_; }
    [[nodiscard]] QAbstractButton* cancelButton() const { return cancel_; }
    [[nodiscard]] ListEntryButton* groupRow() const { return groupRow_; }
    [[nodiscard]] const std::optional<FsChat>& group() const { return group_; }
    void setGroup(std::optional<FsChat> group);
    [[nodiscard]] CancelChoice choice() const;

    // Opens the sheet; none unless "Cancel meeting" was pressed.
    [[nodiscard]] static QCoro::Task<std::optional<CancelChoice>> ask(QWidget* context,
                                                                      FsMeeting meeting,
                                                                      MyChatsFeed* chats);
    // The group a picked chat is posted to is named by its title, or "Group".
    [[nodiscard]] static QString groupTitle(const FsChat& chat);

private:
    QCoro::Task<> pickGroup();

    QPlainTextEdit* reason_;
    ListEntryButton* groupRow_;
    QAbstractButton* clearGroup_;
    QAbstractButton* keep_;
    QAbstractButton* cancel_;
    std::optional<FsChat> group_;
    QPointer<MyChatsFeed> chats_;
};

// The sheet that picks a group chat of mine to post a cancellation in, from my chat list (the
// home screen's, or one it follows itself while open).
class GroupPickerSheet final : public QWidget {
    Q_OBJECT
public:
    explicit GroupPickerSheet(MyChatsFeed* chats = nullptr, QWidget* parent = nullptr);

    [[nodiscard]] QList<FsChat> groups() const { return groups_; }
    enum class View { Waiting, Empty, List };
    [[nodiscard]] View view() const;
    void pick(int index);

    // The picked group; none when the sheet was dismissed.
    [[nodiscard]] static QCoro::Task<std::optional<FsChat>> pickGroupChat(QWidget* context,
                                                                          MyChatsFeed* chats);

private:
    void onChats();

    QStackedWidget* stack_;
    QVBoxLayout* rows_;
    QList<FsChat> groups_;
    bool delivered_ = false;
    bool failed_ = false;
    MyChatsFeed* chats_;
};
