#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

namespace ui {

// The recently used emoji, newest first, shared by every emoji picker of the process. The
// app loads and saves them through its preferences store (setItems, setSaver); without a
// saver they last as long as the process.
class EmojiRecents final : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimit = 32;

    EmojiRecents() = default;

    // The current environment's list.
    [[nodiscard]] static EmojiRecents& instance();

    [[nodiscard]] const QStringList& items() const { return items_; }
    // Puts `emoji` first (moving it when it is already there).
    void add(const QString& emoji);
    void setItems(QStringList items);
    void setSaver(std::function<void(const QStringList&)> save);

signals:
    void changed();

private:
    QStringList items_;
    std::function<void(const QStringList&)> save_;
};

}  // namespace ui
