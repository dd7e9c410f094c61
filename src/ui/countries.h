#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace ui {

struct Country final {
    QString name;      // "India"
    QString isoCode;   // "IN"
    QString dialCode;  // "91", digits without "+"

    // The flag emoji made from the two-letter code.
    [[nodiscard]] QString flag() const;
    friend bool operator==(const Country&, const Country&) = default;
};

// The country picker's table: every ISO 3166-1 country and territory with its calling code.
class Countries final {
public:
    // Ordered by name.
    [[nodiscard]] static const QList<Country>& all();
    [[nodiscard]] static std::optional<Country> byIsoCode(QStringView isoCode);
    // The country list filtered by what a person types: a name or part of one (letter case
    // and accents aside), a two-letter code, or a calling code with or without "+". The
    // best matches come first: the code (for a calling code that several share, the main
    // country of it), then names that begin with the text, then names with a word that
    // begins with it, then the rest. An empty text gives every country.
    [[nodiscard]] static QList<Country> search(const QString& query);
    [[nodiscard]] static QString flagOf(QStringView isoCode);
    // The text folded for matching: lower case, without accents.
    [[nodiscard]] static QString fold(const QString& text);
};

}  // namespace ui
