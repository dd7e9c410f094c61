/*
 * Serves the compiled-in emoji table as lists, a ranked word search and a lookup by text. all()
 * converts the rows once, and foldedWords() and indexByText() are derived from it on first use;
 * both refer to emoji by position in that list, so its order must not change afterwards. Skin
 * tones are handled on code points, without asking the table whether the emoji takes one.
 */
#include "ui/emoji_data.h"

#include <QHash>
#include <QRegularExpression>
#include <array>

namespace ui {
namespace {

struct Row {
    const char* text;
    const char* name;
    EmojiCategory category;
    bool skinTones;
};

constexpr Row kRows[] = {
#include "ui/emoji_table.inc"
};

constexpr char32_t kFirstTone = 0x1F3FB;
constexpr char32_t kLastTone = 0x1F3FF;
constexpr char32_t kVariationSelector = 0xFE0F;

// Works on code points because the tones lie above 0xFFFF and take two QChars each in a QString.
// Drops every tone, wherever it stands.
QString stripTones(const QString& text) {
    QString out;
    for (const uint c : text.toUcs4()) {
        if (c >= kFirstTone && c <= kLastTone) continue;
        const char32_t point = c;
        out += QString::fromUcs4(&point, 1);
    }
    return out;
}

// A run of separators counts as one, so "flag: India" gives "flag" and "India" with no empty word
// between. Names and queries are both split here, which keeps them comparable.
QStringList nameWords(const QString& name) {
    static const QRegularExpression separators(QStringLiteral("[\\s:,\\-()]+"));
    return name.split(separators, Qt::SkipEmptyParts);
}

// The lower-case words of every name, in table order.
const QList<QStringList>& foldedWords() {
    static const QList<QStringList> words = [] {
        QList<QStringList> w;
        for (const Emoji& e : EmojiData::all()) w.append(nameWords(e.name.toLower()));
        return w;
    }();
    return words;
}

const QHash<QString, int>& indexByText() {
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const QList<Emoji>& list = EmojiData::all();
        for (int i = 0; i < list.size(); ++i) {
            // insert() replaces, so an exact text wins over a bare form stored earlier under the
            // same key, while the check below stops a bare form from replacing anything.
            h.insert(list[i].text, i);
            // Also without the variation selector, as typed text often lacks it.
            QString bare = list[i].text;
            bare.remove(QChar(char16_t(kVariationSelector)));
            if (!h.contains(bare)) h.insert(bare, i);
        }
        return h;
    }();
    return index;
}

}  // namespace

const QList<Emoji>& EmojiData::all() {
    // Built on the first call and kept until the program ends, which is what lets find() hand out
    // pointers into it.
    static const QList<Emoji> list = [] {
        QList<Emoji> l;
        l.reserve(int(std::size(kRows)));
        for (const Row& r : kRows) {
            l.append(Emoji{QString::fromUtf8(r.text), QString::fromUtf8(r.name), r.category,
                           r.skinTones});
        }
        return l;
    }();
    return list;
}

QList<Emoji> EmojiData::inCategory(EmojiCategory category) {
    QList<Emoji> out;
    for (const Emoji& e : all()) {
        if (e.category == category) out.append(e);
    }
    return out;
}

QList<Emoji> EmojiData::search(const QString& query, int limit) {
    const QString q = query.simplified().toLower();
    if (q.isEmpty()) return {};
    const QStringList queryWords = nameWords(q);
    // Best first: the whole name, then names made of the typed words, then names that
    // begin with the text, then any other name with words that begin with the typed ones.
    QList<Emoji> ranked[4];
    const QList<Emoji>& list = all();
    const QList<QStringList>& words = foldedWords();
    for (int i = 0; i < list.size(); ++i) {
        bool matches = true;
        bool whole = true;
        // Each typed word must begin some word of the name, in any order: "jo fa" matches "face
        // with tears of joy".
        for (const QString& qw : queryWords) {
            bool prefix = false;
            bool same = false;
            for (const QString& w : words[i]) {
                if (w.startsWith(qw)) prefix = true;
                if (w == qw) same = true;
            }
            matches = matches && prefix;
            whole = whole && same;
            // `whole` may be incomplete after this break, but a name that fails here is not
            // ranked.
            if (!matches) break;
        }
        if (!matches) continue;
        // Compared word by word, so that "flag ind" begins "flag: India".
        const QString name = words[i].join(QLatin1Char(' '));
        const QString typed = queryWords.join(QLatin1Char(' '));
        // For "flag: India", "flag india" gives 0, "india" gives 1, "flag ind" gives 2 and "ind
        // fl" gives 3.
        const int rank = name == typed ? 0 : whole ? 1 : name.startsWith(typed) ? 2 : 3;
        ranked[rank].append(list[i]);
    }
    QList<Emoji> out = ranked[0] + ranked[1] + ranked[2] + ranked[3];
    // A negative limit keeps all results; 0 keeps none.
    if (limit >= 0 && out.size() > limit) out.resize(limit);
    return out;
}

// Tries the text as given, then without tones, then also without variation selectors. The steps
// work together with the bare keys of the index: a toned emoji has lost its selector, so once the
// tone is gone it can only match the bare form of an entry that has one.
const Emoji* EmojiData::find(const QString& text) {
    const auto& index = indexByText();
    auto it = index.find(text);
    if (it == index.end()) it = index.find(stripTones(text));
    if (it == index.end()) {
        QString bare = stripTones(text);
        bare.remove(QChar(char16_t(kVariationSelector)));
        it = index.find(bare);
    }
    return it == index.end() ? nullptr : &all()[*it];
}

QString EmojiData::withSkinTone(const QString& emoji, int tone) {
    // Old tones go first, so a new tone replaces the earlier one instead of following it.
    QList<uint> points = stripTones(emoji).toUcs4();
    // Any tone outside 1 to 5 just removes the tone. The empty check also protects the insertion
    // at position 1 below.
    if (tone < 1 || tone > kSkinToneCount || points.isEmpty()) {
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()),
                                 points.size());
    }
    // The tone follows the first character and takes the place of its variation selector.
    if (points.size() > 1 && points[1] == kVariationSelector) points.removeAt(1);
    // Tone 1 gives 0x1F3FB and tone 5 gives 0x1F3FF. Code points after the first character keep
    // their order behind the tone.
    points.insert(1, uint(kFirstTone) + uint(tone - 1));
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
}

// The category bar lays out its tabs in this order, and the picker selects a tab by its position
// here.
QList<EmojiCategory> EmojiData::categories() {
    return {EmojiCategory::Recent,  EmojiCategory::Smileys,    EmojiCategory::Animals,
            EmojiCategory::Food,    EmojiCategory::Activities, EmojiCategory::Travel,
            EmojiCategory::Objects, EmojiCategory::Symbols,    EmojiCategory::Flags};
}

QString EmojiData::categoryLabel(EmojiCategory category) {
    switch (category) {
        case EmojiCategory::Recent:
            return QStringLiteral("Recent");
        case EmojiCategory::Smileys:
            return QStringLiteral("Smileys & People");
        case EmojiCategory::Animals:
            return QStringLiteral("Animals & Nature");
        case EmojiCategory::Food:
            return QStringLiteral("Food & Drink");
        case EmojiCategory::Activities:
            return QStringLiteral("Activities");
        case EmojiCategory::Travel:
            return QStringLiteral("Travel & Places");
        case EmojiCategory::Objects:
            return QStringLiteral("Objects");
        case EmojiCategory::Symbols:
            return QStringLiteral("Symbols");
        case EmojiCategory::Flags:
            return QStringLiteral("Flags");
    }
    // Reached only by a value outside the enum.
    return {};
}

QString EmojiData::categorySymbol(EmojiCategory category) {
    switch (category) {
        case EmojiCategory::Recent:
            return {};
        case EmojiCategory::Smileys:
            return QStringLiteral("😀");
        case EmojiCategory::Animals:
            return QStringLiteral("🐻");
        case EmojiCategory::Food:
            return QStringLiteral("🍔");
        case EmojiCategory::Activities:
            return QStringLiteral("⚽");
        case EmojiCategory::Travel:
            return QStringLiteral("🚗");
        case EmojiCategory::Objects:
            return QStringLiteral("💡");
        case EmojiCategory::Symbols:
            return QStringLiteral("🔣");
        case EmojiCategory::Flags:
            return QStringLiteral("🏁");
    }
    return {};
}

}  // namespace ui
