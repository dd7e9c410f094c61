#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include "features/chat/chat_target_entry.h"

class QVBoxLayout;

// The sectioned list of the forward and share targets: "Recent chats" (the first five with
// a last message), "Groups" and "Contacts on Zelqo". The share target adds the Status row,
// the empty rows and "Share to someone new"; the forward target leaves empty sections out.
class ChatTargetList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRecent = 5;

    struct Options final {
        bool emptyRows = false;   // a section without entries keeps its header and a grey row
        bool statusRow = false;   // the "Status" section (every shared file an image)
        bool someoneNew = false;  // the "Share to someone new" tile at the end
    };

    explicit ChatTargetList(Options options, QWidget* parent = nullptr);

    void setEntries(const QList<ChatTargetEntry>& entries, bool selectionMode,
                    const QSet<QString>& selected);
    [[nodiscard]] const QList<ChatTargetEntry>& entries() const { return entries_; }
    // What the list shows, top to bottom: section labels in capitals, rows by title, empty
    // rows by text, and "[Status]" / "[Someone new]" for the two tiles (tests, screenshots).
    [[nodiscard]] QStringList lines() const;
    // The row widgets of one chat (a chat can show in two sections).
    [[nodiscard]] QList<QWidget*> rowsOf(const QString& chatId) const;
    [[nodiscard]] QWidget* statusTile() const { return statusTile_; }
    [[nodiscard]] QWidget* someoneNewTile() const { return someoneNew_; }

signals:
    void tapped(const ChatTargetEntry& entry);
    void longPressed(const ChatTargetEntry& entry);
    void statusRequested();
    void someoneNewRequested();

private:
    void rebuild();
    void addHeader(const QString& label);
    void addEmptyRow(const QString& text);
    void addDivider();
    void addRow(const ChatTargetEntry& entry);

    Options options_;
    QList<ChatTargetEntry> entries_;
    bool selectionMode_ = false;
    QSet<QString> selected_;
    QWidget* body_;
    QVBoxLayout* column_;
    QStringList lines_;
    QList<QPair<QString, QWidget*>> rows_;
    QWidget* statusTile_ = nullptr;
    QWidget* someoneNew_ = nullptr;
};
