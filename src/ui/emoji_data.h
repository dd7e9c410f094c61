#pragma once

#include <QList>
#include <QString>

namespace ui {

enum class EmojiCategory : quint8 {
    Recent,
    Smileys,
    Animals,
    Food,
    Activities,
    Travel,
    Objects,
    Symbols,
    Flags
};

struct Emoji final {
    QString text;
    QString name;  // "face with tears of joy", "flag: India"
    EmojiCategory category = EmojiCategory::Smileys;
    bool skinTones = false;  // takes a skin-tone modifier
};

// The emoji table of the picker (about 1,600 emoji in picker order) and its search.
class EmojiData final {
public:
    static constexpr int kSkinToneCount = 5;  // light to dark; 0 means none

    [[nodiscard]] static const QList<Emoji>& all();
    [[nodiscard]] static QList<Emoji> inCategory(EmojiCategory category);
    // Emoji whose name holds every word of `query` as the start of one of its words (letter
    // case aside), best first: the whole name, then names that hold the typed words whole,
    // then names that begin with the query, then the rest, each in table order. An empty
    // query finds nothing.
    [[nodiscard]] static QList<Emoji> search(const QString& query, int limit = -1);
    // The table entry of an emoji, with or without a skin tone; nullptr when unknown.
    [[nodiscard]] static const Emoji* find(const QString& text);
    // `emoji` with skin tone `tone` (1 to 5), or without any (0).
    [[nodiscard]] static QString withSkinTone(const QString& emoji, int tone);

    // The picker's categories in order (Recent first).
    [[nodiscard]] static QList<EmojiCategory> categories();
    [[nodiscard]] static QString categoryLabel(EmojiCategory category);
    // An emoji that stands for the category on the category bar (none for Recent).
    [[nodiscard]] static QString categorySymbol(EmojiCategory category);
};

}  // namespace ui
