/*
 * Checks the emoji and country tables, the searches over them and the two pickers that show them.
 * The searches run as parameterised cases that pair a query with the entry that must come first,
 * an empty string meaning that nothing is found. Recently used emoji outlive a single picker, so a
 * second picker shows what was picked in the first, and the first test needs them to be empty when
 * it starts. The country picker runs as an overlay on the navigator and answers through a task.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSet>
#include <QTest>

#include "ui/countries.h"
#include "ui/country_picker.h"
#include "ui/emoji_data.h"
#include "ui/emoji_picker.h"
#include "ui/emoji_recents.h"
#include "ui/search_field.h"
#include "ui_fixture.h"

namespace ui_testing {
namespace {

struct EmojiSearchCase {
    const char* query;
    const char* first;  // empty: nothing found
};

class EmojiSearch : public ::testing::TestWithParam<EmojiSearchCase> {};

TEST_P(EmojiSearch, FindsByNameBestFirst) {
    const auto found = ui::EmojiData::search(QString::fromUtf8(GetParam().query));
    const QString first = QString::fromUtf8(GetParam().first);
    if (first.isEmpty()) {
        EXPECT_TRUE(found.isEmpty());
    } else {
        ASSERT_FALSE(found.isEmpty());
        // Compares the exact text, variation selectors included, and prints the name on failure
        // because that is easier to read than the emoji.
        EXPECT_EQ(found.first().text, first) << found.first().name.toStdString();
    }
}

// Letter case and outer spaces do not matter. A word may be cut short at its end, as in "stetho"
// or "flag ind", but not at its start. An empty query finds nothing here, whereas the country
// search then returns the whole list.
INSTANTIATE_TEST_SUITE_P(
    Queries, EmojiSearch,
    ::testing::Values(EmojiSearchCase{"red heart", "❤️"}, EmojiSearchCase{"Thumbs UP", "👍"},
                      EmojiSearchCase{"  joy ", "😂"},  // a word inside the name
                      EmojiSearchCase{"health", "🧑‍⚕️"}, EmojiSearchCase{"stetho", "🩺"},
                      EmojiSearchCase{"flag ind", "🇮🇳"}, EmojiSearchCase{"x-ray", "🩻"},
                      EmojiSearchCase{"eart", ""},  // only word starts match
                      EmojiSearchCase{"zzzqq", ""}, EmojiSearchCase{"", ""}));

TEST(EmojiDataTest, TableHasEveryCategoryAndNoDuplicates) {
    QSet<QString> seen;
    for (const ui::Emoji& e : ui::EmojiData::all()) {
        EXPECT_FALSE(seen.contains(e.text)) << e.name.toStdString();
        seen.insert(e.text);
        EXPECT_FALSE(e.name.isEmpty());
    }
    EXPECT_GT(seen.size(), 1000);
    for (ui::EmojiCategory c : ui::EmojiData::categories()) {
        // Recent is listed with the other categories but depends on what the user picked, so it
        // may well be empty.
        if (c != ui::EmojiCategory::Recent) {
            EXPECT_FALSE(ui::EmojiData::inCategory(c).isEmpty());
        }
    }
}

TEST(EmojiDataTest, SkinTonesGoAfterTheFirstCharacter) {
    using ui::EmojiData;
    // Tones run from 1, the lightest, to 5, the darkest; 0 takes the tone away.
    EXPECT_EQ(EmojiData::withSkinTone(QStringLiteral("👍"), 3), QStringLiteral("👍🏽"));
    EXPECT_EQ(EmojiData::withSkinTone(QStringLiteral("✌️"), 1),
              QStringLiteral("✌🏻"));  // replaces FE0F
    // In a joined sequence the tone belongs to the person, so it goes before the joiner and not at
    // the end of the text.
    EXPECT_EQ(EmojiData::withSkinTone(QStringLiteral("🧑‍⚕️"), 5),
              QStringLiteral("🧑🏿‍⚕️"));
    // A tone already present is replaced, not followed by a second one.
    EXPECT_EQ(EmojiData::withSkinTone(QStringLiteral("👍🏽"), 1), QStringLiteral("👍🏻"));
    EXPECT_EQ(EmojiData::withSkinTone(QStringLiteral("👍🏽"), 0), QStringLiteral("👍"));
    // Lookup disregards the tone, and below it also disregards a missing FE0F: both hearts lead to
    // the same table entry.
    ASSERT_NE(EmojiData::find(QStringLiteral("👍🏽")), nullptr);
    EXPECT_EQ(EmojiData::find(QStringLiteral("👍🏽"))->name, QStringLiteral("thumbs up"));
    EXPECT_EQ(EmojiData::find(QStringLiteral("❤")), EmojiData::find(QStringLiteral("❤️")));
}

class EmojiPickerTest : public UiFixture {};

TEST_F(EmojiPickerTest, OpensOnRecentsAndRemembersWhatWasPicked) {
    ui::EmojiPicker picker;
    EXPECT_EQ(picker.category(), ui::EmojiCategory::Recent);
    EXPECT_TRUE(picker.showsNoRecents());

    QStringList picked;
    QObject::connect(&picker, &ui::EmojiPicker::emojiPicked, &picker,
                     [&picked](const QString& e) { picked.append(e); });
    picker.setCategory(ui::EmojiCategory::Food);
    // Takes whatever stands third in the category, so the test does not depend on which emoji that
    // is.
    picker.pick(picker.shownEmoji().at(2));
    picker.pick(QStringLiteral("👍🏽"));
    ASSERT_EQ(picked.size(), 2);

    ui::EmojiPicker reopened;
    EXPECT_FALSE(reopened.showsNoRecents());
    // The latest pick comes first, and the thumb keeps the tone it was picked with.
    EXPECT_EQ(reopened.shownEmoji(), (QStringList{QStringLiteral("👍🏽"), picked.first()}));
}

TEST_F(EmojiPickerTest, SearchReplacesTheCategoryAndSkinTonesAreOfferedOnlyWhereTheyApply) {
    ui::EmojiPicker picker;
    picker.resize(400, 320);
    picker.setSearchText(QStringLiteral("thumbs"));
    EXPECT_EQ(picker.shownEmoji(), (QStringList{QStringLiteral("👍"), QStringLiteral("👎")}));
    picker.setSearchText(QStringLiteral("nothing like this"));
    EXPECT_TRUE(picker.shownEmoji().isEmpty());
    // A search without hits must not show the hint for empty recents, although nothing has been
    // picked yet in this test.
    EXPECT_FALSE(picker.showsNoRecents());

    picker.setSearchText(QString());
    picker.setCategory(ui::EmojiCategory::Food);
    // Offering tones is expected to add a child object to the picker, so an unchanged count means
    // that nothing was offered.
    const int childrenBefore = int(picker.children().size());
    picker.offerSkinTones(0);  // a grape takes no tone
    EXPECT_EQ(int(picker.children().size()), childrenBefore);
}

struct CountryCase {
    const char* query;
    const char* firstIso;  // empty: nothing found
};

class CountrySearch : public ::testing::TestWithParam<CountryCase> {};

TEST_P(CountrySearch, FindsByNameCodeOrDialCode) {
    const auto found = ui::Countries::search(QString::fromUtf8(GetParam().query));
    const QString iso = QString::fromLatin1(GetParam().firstIso);
    if (iso.isEmpty()) {
        EXPECT_TRUE(found.isEmpty());
    } else {
        ASSERT_FALSE(found.isEmpty());
        EXPECT_EQ(found.first().isoCode, iso) << found.first().name.toStdString();
    }
}

// A dial code works with or without its plus sign, as "+91" and "91" show. Names match by the
// start of a word, so "kingdom" finds GB, and plain letters match accented ones.
INSTANTIATE_TEST_SUITE_P(
    Queries, CountrySearch,
    ::testing::Values(CountryCase{"india", "IN"}, CountryCase{"+91", "IN"}, CountryCase{"91", "IN"},
                      CountryCase{"in", "IN"},    // the two-letter code first
                      CountryCase{"cote", "CI"},  // accents aside
                      CountryCase{"ALAND", "AX"}, CountryCase{"kingdom", "GB"},
                      CountryCase{"+44", "GB"}, CountryCase{"jer", "JE"},
                      CountryCase{"1", "US"},  // the main country of a shared code
                      CountryCase{"atlantis", ""}, CountryCase{"+999", ""}));

TEST(CountriesTest, EveryCountryHasACodeADialCodeAndAFlag) {
    const auto& all = ui::Countries::all();
    // An exact count, so that a row added or lost by mistake is noticed.
    EXPECT_EQ(all.size(), 249);
    QSet<QString> codes;
    for (const ui::Country& c : all) {
        EXPECT_EQ(c.isoCode.size(), 2);
        EXPECT_FALSE(codes.contains(c.isoCode));
        codes.insert(c.isoCode);
        // Starts as false for an empty code, and one character that is not a digit makes it false
        // for good. Codes are stored without a plus sign, such as "91".
        bool digits = !c.dialCode.isEmpty();
        for (QChar ch : c.dialCode) digits = digits && ch.isDigit();
        EXPECT_TRUE(digits) << c.name.toStdString();
        // QString counts UTF-16 units, and each regional indicator takes two: 2 * 2 = 4.
        EXPECT_EQ(c.flag().size(), 4);  // two regional indicators
    }
    // The lookup accepts lower case although the table holds "IN".
    const auto india = ui::Countries::byIsoCode(u"in");
    ASSERT_TRUE(india.has_value());
    EXPECT_EQ(india->dialCode, QStringLiteral("91"));
    EXPECT_EQ(india->flag(), QStringLiteral("🇮🇳"));
    EXPECT_EQ(ui::Countries::search(QString()).size(), all.size());
}

class CountryPickerTest : public UiFixture {};

TEST_F(CountryPickerTest, TypingThenEnterPicksTheBestMatch) {
    nav->go(QStringLiteral("/home"));
    QCoro::Task<std::optional<ui::Country>> chosen = ui::CountryPicker::choose(top());
    // choose() has already opened the picker by the time it returns the task, so the picker can be
    // found below the navigator.
    auto* picker = nav->findChild<ui::CountryPicker*>();
    ASSERT_NE(picker, nullptr);
    QTest::keyClicks(picker->searchField()->lineEdit(), QStringLiteral("germ"));
    EXPECT_EQ(picker->shownCountries().first().isoCode, QStringLiteral("DE"));
    // Enter in the search field takes the first country shown, here DE, whose dial code is 49.
    QTest::keyClick(picker->searchField()->lineEdit(), Qt::Key_Return);
    const auto result = QCoro::waitFor(std::move(chosen));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->dialCode, QStringLiteral("49"));
}

TEST_F(CountryPickerTest, DismissingChoosesNothing) {
    nav->go(QStringLiteral("/home"));
    QCoro::Task<std::optional<ui::Country>> chosen = ui::CountryPicker::choose(top());
    // Pop closes the picker as it would any overlay, and choose() turns the missing value into an
    // empty optional.
    nav->pop();
    EXPECT_FALSE(QCoro::waitFor(std::move(chosen)).has_value());
}

}  // namespace
}  // namespace ui_testing
