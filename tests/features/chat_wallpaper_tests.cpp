/*
 * Checks the chat wallpaper from its stored text to the painted background. The preference tests
 * cover parsing and writing, the picker tests cover which tile is checked and what choice comes
 * back, and the screen test runs the whole path: picker, stored value, message area. Preferences
 * belong to a test environment, so the code under test runs inside that environment's scope.
 * Picker tasks stay pending until a tile is clicked or the sheet is popped, so a test starts one,
 * pumps events, acts and then looks at the result.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "chat_support.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/widgets/chat_wallpaper_pref.h"
#include "features/chat/widgets/message_area.h"
#include "features/chat/widgets/wallpaper_picker.h"
#include "testing/test_environment.h"
#include "testing/transitions.h"
#include "testing/wait.h"
#include "ui/bottom_sheet.h"
#include "ui/navigator.h"

using testing_support::await;
using testing_support::pump;

namespace {

const QString kKey = QString::fromLatin1(ChatWallpaperPref::kKey);

std::optional<QString> storedHex(testing_support::TestEnvironment& t) {
    return t.platform().preferences->stringValue(kKey);
}

// Writes past ChatWallpaperPref, so a test can store text that is no colour at all.
void store(testing_support::TestEnvironment& t, const QString& text) {
    auto scope = t.scope();
    await(t.platform().preferences->setString(kKey, text));
}

// The task is taken by value, so the coroutine's own frame keeps it alive while it waits. The
// target of out must outlive the coroutine, which writes to it when the picker ends.
QCoro::Task<> keep(QCoro::Task<WallpaperChoice> task, std::optional<WallpaperChoice>* out) {
    *out = co_await std::move(task);
}

// The picker open on a navigator page; tests tap its tiles or dismiss it.
class PickerTest : public ::testing::Test {
protected:
    PickerTest() {
        testing_support::transitionsOff();
        auto scope = t.scope();
        nav = std::make_unique<ui::Navigator>();
        nav->resize(420, 760);
        nav->pushPage(new QWidget);
        nav->show();
        pump();
    }
    // The window is destroyed while its environment is in scope, and the pump lets pending events
    // run before choice and t go away.
    ~PickerTest() override {
        auto scope = t.scope();
        nav.reset();
        pump();
    }

    WallpaperPicker* open() {
        auto scope = t.scope();
        // Awaiting here would block until somebody answers the picker. The pending task is kept in
        // runner instead, and the answer lands in choice.
        runner = keep(showWallpaperPicker(nav->topPage()), &choice);
        pump();
        auto* sheet = qobject_cast<ui::BottomSheet*>(nav->topOverlay());
        return sheet ? qobject_cast<WallpaperPicker*>(sheet->content()) : nullptr;
    }
    // The index of the checked tile, or -1.
    static int checked(const WallpaperPicker& picker) {
        for (int i = 0; i < picker.tiles().size(); ++i) {
            if (picker.tiles()[i]->isSelected()) return i;
        }
        return -1;
    }

    testing_support::TestEnvironment t;
    std::unique_ptr<ui::Navigator> nav;
    std::optional<WallpaperChoice> choice;
    // Declared after choice, so it is destroyed first and cannot write to a choice that is gone.
    QCoro::Task<> runner;
};

}  // namespace

TEST(ChatWallpaperPrefTest, ParseTable) {
    struct Case {
        const char* text;
        std::optional<QRgb> argb;
    };
    // Spaces around the text and one leading # are accepted. Six digits get the alpha FF, and
    // eight are read as alpha, red, green, blue. "0x1234" has six characters and "+1234567" has
    // eight, so a length check followed by a lenient number parser would wrongly accept both.
    const Case cases[] = {
        {"#E7F5FF", 0xFFE7F5FF},   {"e7f5ff", 0xFFE7F5FF},     {"FFE7F5FF", 0xFFE7F5FF},
        {"  e7f5ff ", 0xFFE7F5FF}, {"80E7F5FF", 0x80E7F5FF},   {"#80e7f5ff", 0x80E7F5FF},
        {"e7f5f", std::nullopt},   {"zzzzzz", std::nullopt},   {"", std::nullopt},
        {"0x1234", std::nullopt},  {"+1234567", std::nullopt}, {"##e7f5ff", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QColor> colour = ChatWallpaperPref::parse(QString::fromUtf8(c.text));
        // Has to stop the test on a mismatch, because c.argb is dereferenced below whenever a
        // colour was parsed.
        ASSERT_EQ(colour.has_value(), c.argb.has_value());
        if (colour) {
            EXPECT_EQ(colour->rgba(), *c.argb);
        }
    }
    EXPECT_FALSE(ChatWallpaperPref::parse(std::nullopt).has_value());
}

TEST(ChatWallpaperPrefTest, WriteDropsTheAlphaAndNoneRemovesTheKey) {
    testing_support::TestEnvironment t;
    auto scope = t.scope();
    await(ChatWallpaperPref::write(QColor::fromRgba(0x80E7F5FF)));
    EXPECT_EQ(storedHex(t), QStringLiteral("e7f5ff"));
    await(ChatWallpaperPref::write(QColor::fromRgba(0xFF0B141A)));
    EXPECT_EQ(storedHex(t), QStringLiteral("0b141a"));
    // The stored six digits carry no alpha, so reading gives an opaque colour: 0b141a comes back
    // as FF0B141A.
    EXPECT_EQ(ChatWallpaperPref::read(*t.platform().preferences)->rgba(), 0xFF0B141Au);
    await(ChatWallpaperPref::write(std::nullopt));
    EXPECT_FALSE(t.platform().preferences->contains(kKey));
    store(t, QStringLiteral("not a colour"));
    // A value that does not parse reads as none and stays stored.
    EXPECT_FALSE(await(ChatWallpaperPref::readAsync()).has_value());
    EXPECT_EQ(storedHex(t), QStringLiteral("not a colour"));
}

TEST_F(PickerTest, NothingStoredChecksDefaultAndATapGivesTheColour) {
    WallpaperPicker* picker = open();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->tiles().size(), 12);
    EXPECT_EQ(picker->tiles()[0]->label(), QStringLiteral("Default"));
    EXPECT_EQ(picker->tiles()[0]->colour().rgba(), 0xFFE2F1EEu);  // the light theme's default
    EXPECT_EQ(checked(*picker), 0);
    emit picker->tiles()[3]->clicked();
    pump();
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->kind, WallpaperChoice::Kind::Colour);
    EXPECT_EQ(choice->colour.rgba(), 0xFFFFF6D6u);
}

TEST_F(PickerTest, TheStoredColourIsCheckedAndAColourOutsideThePaletteChecksNothing) {
    store(t, QStringLiteral("0b141a"));
    WallpaperPicker* picker = open();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(checked(*picker), 10);  // the eleventh tile, not "Default"
    emit picker->tiles()[0]->clicked();
    pump();
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->kind, WallpaperChoice::Kind::Default);

    // This parses as a colour, but no tile has it; the picker must not fall back to checking
    // "Default".
    store(t, QStringLiteral("123456"));
    choice.reset();
    picker = open();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(checked(*picker), -1);
}

TEST_F(PickerTest, DismissingIsNoChoice) {
    ASSERT_NE(open(), nullptr);
    nav->pop();
    pump();
    // Dismissing still completes the task. An empty choice would mean that the picker is waiting,
    // which is different from NoChoice.
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->kind, WallpaperChoice::Kind::NoChoice);
}

class ChatWallpaperScreenTest : public chat_testing::TwoMembers {};

TEST_F(ChatWallpaperScreenTest, TheScreenStoresAColourRemovesItForDefaultAndKeepsItWhenDismissed) {
    store(asha, QStringLiteral("e7f5ff"));
    const QString chatId = directChat();
    ChatScreen* screen = openChat(asha, chatId);
    ASSERT_NE(screen, nullptr);
    auto scope = asha.scope();
    pump();
    EXPECT_EQ(screen->messageArea()->background().rgba(), 0xFFE7F5FFu);

    // Opens the picker from the screen and clicks the tile at index, or dismisses the sheet when
    // index is negative. Awaiting the task at the end lets the screen finish storing before the
    // caller checks. A failed ASSERT leaves just this lambda, not the test.
    auto pickTile = [&](int index) {
        auto task = screen->chooseWallpaper();
        pump();
        ui::Navigator* nav = ui::Navigator::of(screen);
        auto* sheet = qobject_cast<ui::BottomSheet*>(nav->topOverlay());
        ASSERT_NE(sheet, nullptr);
        if (index < 0) {
            nav->pop();
        } else {
            emit qobject_cast<WallpaperPicker*>(sheet->content())->tiles()[index]->clicked();
        }
        await(std::move(task));
    };

    // The order matters: dismissing must leave the first colour in place, tile 9 then replaces it,
    // and "Default" finally removes a key that is known to exist.
    pickTile(-1);
    EXPECT_EQ(storedHex(asha), QStringLiteral("e7f5ff"));
    pickTile(9);
    EXPECT_EQ(storedHex(asha), QStringLiteral("1f2c33"));
    EXPECT_EQ(screen->messageArea()->background().rgba(), 0xFF1F2C33u);
    pickTile(0);
    EXPECT_FALSE(asha.platform().preferences->contains(kKey));
    EXPECT_FALSE(screen->state().wallpaper().has_value());
    EXPECT_EQ(screen->messageArea()->background().rgba(), 0xFFE2F1EEu);
}
