/*
 * Both ways in keep the list unique, free of empty strings and at most kLimit long. Only add()
 * calls the saver, so loading a stored list through setItems does not write it back.
 */
#include "ui/emoji_recents.h"

#include "base/environment.h"

namespace ui {

EmojiRecents& EmojiRecents::instance() {
    return base::Environment::current().get<EmojiRecents>();
}

void EmojiRecents::add(const QString& emoji) {
    if (emoji.isEmpty()) return;
    // Taking out an earlier copy first turns a repeat into a move: adding b to a, b gives b, a.
    items_.removeAll(emoji);
    items_.prepend(emoji);
    while (items_.size() > kLimit) items_.removeLast();
    if (save_) save_(items_);
    emit changed();
}

void EmojiRecents::setItems(QStringList items) {
    items.removeDuplicates();
    items.removeAll(QString());
    while (items.size() > kLimit) items.removeLast();
    items_ = std::move(items);
    emit changed();
}

void EmojiRecents::setSaver(std::function<void(const QStringList&)> save) {
    save_ = std::move(save);
}

}  // namespace ui
