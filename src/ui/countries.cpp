/*
 * Turns a compiled-in table into one shared list of countries and answers lookups over it by ISO
 * code, name or calling code. The list is built on the first call to all(), and the lookups scan
 * it in order, so equally good matches mostly stay in table order. Names are compared in folded
 * form on both sides, while flags are computed from the letters of the code.
 */
#include "ui/countries.h"

#include <utility>

namespace ui {
namespace {

struct Row {
    const char* name;
    const char* iso;
    const char* dial;
};

constexpr Row kRows[] = {
#include "ui/country_table.inc"
};

constexpr char32_t kRegionalIndicatorA = 0x1F1E6;

// Where several countries share a calling code, the one a search for the code lists first.
constexpr std::pair<const char*, const char*> kMainCountryOfCode[] = {
    {"1", "US"},   {"7", "RU"},   {"44", "GB"},  {"47", "NO"},  {"61", "AU"},  {"64", "NZ"},
    {"212", "MA"}, {"262", "RE"}, {"358", "FI"}, {"590", "GP"}, {"599", "CW"}, {"672", "NF"},
};

bool isMainCountryOf(const Country& c) {
    for (const auto& [code, iso] : kMainCountryOfCode) {
        if (c.dialCode == QLatin1String(code)) return c.isoCode == QLatin1String(iso);
    }
    // A code without a row above has no main country, so its exact matches keep table order.
    return false;
}

}  // namespace

QString Country::flag() const {
    return Countries::flagOf(isoCode);
}

const QList<Country>& Countries::all() {
    static const QList<Country> list = [] {
        QList<Country> l;
        l.reserve(int(std::size(kRows)));
        for (const Row& r : kRows) {
            l.append(Country{QString::fromUtf8(r.name), QString::fromLatin1(r.iso),
                             QString::fromLatin1(r.dial)});
        }
        return l;
    }();
    return list;
}

std::optional<Country> Countries::byIsoCode(QStringView isoCode) {
    for (const Country& c : all()) {
        if (QStringView(c.isoCode).compare(isoCode, Qt::CaseInsensitive) == 0) return c;
    }
    return std::nullopt;
}

QString Countries::flagOf(QStringView isoCode) {
    if (isoCode.size() != 2) return {};
    char32_t points[2];
    for (int i = 0; i < 2; ++i) {
        const QChar c = isoCode[i].toUpper();
        if (c < QLatin1Char('A') || c > QLatin1Char('Z')) return {};
        // Each letter becomes one regional indicator and the pair displays as a flag: "IN" gives
        // 0x1F1E6 + 8 and 0x1F1E6 + 13.
        points[i] = kRegionalIndicatorA + char32_t(c.unicode() - 'A');
    }
    return QString::fromUcs4(points, 2);
}

QString Countries::fold(const QString& text) {
    // Decomposition splits an accented letter into its base letter and a combining mark, which the
    // loop then drops.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        // A typographic apostrophe becomes the plain one, so either form finds the same name.
        if (c == QChar(0x2019)) c = QLatin1Char('\'');
        out += c.toLower();
    }
    return out;
}

QList<Country> Countries::search(const QString& query) {
    QString q = query.trimmed();
    if (q.isEmpty()) return all();
    QString digits = q;
    if (digits.startsWith(QLatin1Char('+'))) digits.remove(0, 1);
    // A lone "+" leaves no digits and must not count as a code: every calling code starts with an
    // empty string.
    bool allDigits = !digits.isEmpty();
    for (QChar c : digits) allDigits = allDigits && c.isDigit();
    if (allDigits) {
        QList<Country> exact, leading;
        for (const Country& c : all()) {
            if (c.dialCode == digits) {
                if (isMainCountryOf(c)) {
                    // Prepending puts the main country ahead of those already collected: "44"
                    // lists GB first.
                    exact.prepend(c);
                } else {
                    exact.append(c);
                }
            } else if (c.dialCode.startsWith(digits)) {
                leading.append(c);
            }
        }
        return exact + leading;
    }
    const QString folded = fold(q);
    QList<Country> code, start, word, inside;
    for (const Country& c : all()) {
        const QString name = fold(c.name);
        // Each country joins at most one group, the first that fits, so the joined result repeats
        // nothing.
        if (folded.size() == 2 && c.isoCode.compare(q, Qt::CaseInsensitive) == 0) {
            code.append(c);
        } else if (name.startsWith(folded)) {
            start.append(c);
        } else if (name.contains(QLatin1Char(' ') + folded) ||
                   name.contains(QLatin1Char('(') + folded) ||
                   name.contains(QLatin1Char('-') + folded)) {
            word.append(c);
        } else if (name.contains(folded)) {
            inside.append(c);
        }
    }
    return code + start + word + inside;
}

}  // namespace ui
