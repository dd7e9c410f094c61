#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/emoji_data.h"

class QLabel;
class QScrollArea;

namespace ui {

class SearchField;

// The emoji picker: the category bar on top, a grid of 8 columns in the middle and the
// search field at the bottom. It opens on the recently used emoji ("No Recents" while
// there are none); a right click on an emoji that takes a skin tone offers the tones.
// Picking emits emojiPicked and puts the emoji first among the recents; it does not close.
class EmojiPicker final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 8;
    static constexpr int kEmojiSize = 28;

    explicit EmojiPicker(QWidget* parent = nullptr);

    [[nodiscard]] EmojiCategory category() const { return category_; }
    void setCategory(EmojiCategory category);
    void setSearchText(const QString& text);
    [[nodiscard]] SearchField* searchField() const { return search_; }
    // What the grid shows now.
    [[nodiscard]] QStringList shownEmoji() const;
    [[nodiscard]] bool showsNoRecents() const;

    // Picks as a click on the grid does.
    void pick(const QString& emoji);
    // Offers the skin tones of the shown emoji at `index` (as a right click does).
    void offerSkinTones(int index);

    [[nodiscard]] QSize sizeHint() const override;

    // A modal sheet holding a picker, 320 pixels high; every pick goes to `onPicked`. The
    // task ends when the sheet is dismissed.
    static QCoro::Task<> showSheet(QWidget* context, std::function<void(const QString&)> onPicked);

signals:
    void emojiPicked(const QString& emoji);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    EmojiCategory category_ = EmojiCategory::Recent;
    QWidget* bar_;
    QScrollArea* scroll_;
    QWidget* grid_;
    QLabel* empty_;
    SearchField* search_;
    QPointer<QWidget> tones_;
    bool noRecents_ = false;
};

}  // namespace ui
