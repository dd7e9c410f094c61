// Renders the colleague picker, the app lock gate and the offline banner offscreen to PNG
// files, light and dark, with fixture data, so that they can be looked at:
//   QT_QPA_PLATFORM=offscreen core_views_gallery <output folder>
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

#include "core/preferences/app_prefs.h"
#include "core/views/app_lock_gate.h"
#include "core/views/contact_picker_screen.h"
#include "core/views/offline_banner.h"
#include "core_views/views_fixture.h"
#include "testing/test_environment.h"
#include "testing/wait.h"
#include "ui/app_bar.h"
#include "ui/dialog.h"
#include "ui/navigator.h"
#include "ui/network_image_cache.h"
#include "ui/search_field.h"
#include "ui/style.h"

namespace {

constexpr QSize kWindow(900, 640);

// Serves as the picker's confirm action and finishes at once, so no scene depends on what follows
// a choice.
QCoro::Task<> confirmNothing(QList<FsUser>) {
    co_return;
}

// A portrait for the one colleague with a profile photo.
QString writePortrait(const QDir& dir) {
    QImage image(256, 256, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 256, 256);
    g.setColorAt(0, QColor(0x7F, 0xB8, 0xD8));
    g.setColorAt(1, QColor(0x2E, 0x5C, 0x8A));
    // A new QImage has uninitialised pixels, so the gradient must cover the whole rectangle before
    // the figure is drawn on it.
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF1, 0xD3, 0xB8));
    p.drawEllipse(QRectF(83, 48, 90, 100));
    p.setBrush(QColor(0xFF, 0xFF, 0xFF, 235));
    // The shoulders reach from y 160 to 310 and the image ends at 256, so the lower part of the
    // ellipse is cut off.
    p.drawEllipse(QRectF(38, 160, 180, 150));
    // Painting has to end before the image is saved.
    p.end();
    const QString file = dir.filePath(QStringLiteral("portrait.png"));
    image.save(file, "PNG");
    // Given back as a file URL, because the same string goes into the seeded colleagues and into
    // the image cache in main().
    return QUrl::fromLocalFile(file).toString();
}

// What lies under the gate and the banner: the start of a chat list, painted.
class StandInChats final : public QWidget {
public:
    StandInChats() {
        // The page fills itself with the base colour, since paintEvent() draws only the rows and
        // would otherwise leave the parent's background between them.
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new ui::AppBar(QStringLiteral("Chats"), this));
        // The stretch keeps the app bar at the top. The space below it holds no widgets, only the
        // painted rows.
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        struct Row {
            const char* name;
            const char* preview;
            const char* time;
            QColor tint;
        };
        const Row rows[] = {
            {"Dr Asha Rao (Cardiology)", "Rounds at 9?", "10:42", QColor(0x1E, 0x6F, 0xB8)},
            {"Cardiology unit", "Vikram: 📷 Photo", "10:15", QColor(0x00, 0x70, 0x61)},
            {"Vikram Singh", "ECG looks fine, discharge tomorrow", "09:58",
             QColor(0x8E, 0x44, 0xAD)},
            {"Night shift", "📍 Live location", "Yesterday", QColor(0xC0, 0x6C, 0x00)},
            {"Meera — Radiology", "🩻 DICOM scan", "Yesterday", QColor(0xB0, 0x3A, 0x5B)},
        };
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        // The top edge of the current row, starting right below the app bar. Each row moves it on
        // by 73 pixels: 72 for the content and 1 for the dividing line.
        int y = ui::AppBar::kHeight;
        for (const Row& r : rows) {
            QColor fill = r.tint;
            fill.setAlpha(ui::Style::isDark(pal) ? 110 : 60);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawEllipse(QRectF(16, y + 12, 48, 48));
            p.setPen(ui::Style::onSurface(pal));
            p.setFont(ui::Style::font(16, QFont::DemiBold));
            // Takes one UTF-16 unit as the initial, "D" for the first row. That suits names that
            // begin with a plain letter; an emoji in front would be cut in half.
            p.drawText(QRectF(16, y + 12, 48, 48), Qt::AlignCenter,
                       QString::fromUtf8(r.name).left(1));
            // At a width of 900 the name runs from x 78 to 798 and the time from 800 to 884, so
            // the two columns do not touch and 16 pixels stay free on the right.
            p.drawText(QRect(78, y + 14, width() - 180, 22), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromUtf8(r.name));
            p.setFont(ui::Style::font(14));
            p.setPen(ui::Style::secondaryText(pal));
            p.drawText(QRect(78, y + 38, width() - 180, 20), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromUtf8(r.preview));
            p.setFont(ui::Style::font(12));
            p.drawText(QRect(width() - 100, y + 14, 84, 20), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromUtf8(r.time));
            p.setPen(QPen(ui::Style::divider(pal), 1));
            // The half pixel puts a pen of width 1 exactly on one row of pixels; at y + 72
            // antialiasing would spread it over two.
            p.drawLine(QPointF(78, y + 72.5), QPointF(width(), y + 72.5));
            y += 73;
        }
    }
};

QWidget* standInChats() {
    return new StandInChats;
}

// One picture: main() shows a navigator with the chat list, then `build` puts the scene on top of
// it. The name becomes the first part of the file name.
struct Scene {
    QString name;
    // Tells main() to load the portrait into the image cache before the scene is built. Scenes
    // that show no colleagues turn it off.
    bool withAvatar = true;
    std::function<void(ui::Navigator&, testing_support::TestEnvironment&,
                       const views_testing::Colleagues&)>
        build;
};

// Shared by the picker scenes; `multi` selects the wording as well as the mode. The transition is
// finished at once, and the wait of up to 3 s lets callers use the candidates as soon as they have
// the screen.
ContactPickerScreen* pushPicker(ui::Navigator& nav, bool multi, QSet<QString> alreadyIn) {
    auto* screen = new ContactPickerScreen(
        multi ? QStringLiteral("Add members") : QStringLiteral("New chat"),
        multi ? QStringLiteral("Add") : QStringLiteral("Chat"),
        [](QList<FsUser> users) { return confirmNothing(std::move(users)); }, multi,
        std::move(alreadyIn));
    nav.pushPage(screen);
    nav.finishTransition();
    testing_support::waitUntil([&] { return !screen->model().isLoading(); }, 3000);
    return screen;
}

QList<Scene> scenes() {
    QList<Scene> out;
    out.append(Scene{
        QStringLiteral("picker-add-members"), true, [](auto& nav, auto&, const auto& people) {
            // Shows both kinds of marked rows in one picture: Vikram is a member already, while
            // Asha and Rahul are picked by hand.
            auto* screen = pushPicker(nav, true, {people.vikram});
            for (const QString& uid : {people.asha, people.rahul}) {
                // Dereferencing the candidate needs a loaded model that knows the uid.
                // pushPicker() has waited for the load, and both uids come from the seeded
                // colleagues.
                testing_support::await(screen->model().toggle(*screen->model().candidate(uid)));
            }
        }});
    out.append(Scene{QStringLiteral("picker-new-chat"), true,
                     [](auto& nav, auto&, const auto&) { pushPicker(nav, false, {}); }});
    out.append(
        Scene{QStringLiteral("picker-search-no-match"), true, [](auto& nav, auto&, const auto&) {
                  auto* screen = pushPicker(nav, false, {});
                  screen->searchField()->setText(QStringLiteral("oncology"));
              }});
    out.append(
        Scene{QStringLiteral("picker-empty-phone-book"), true, [](auto& nav, auto& t, const auto&) {
                  // Emptied before the picker is pushed, so that its first load already finds no
                  // contacts.
                  t.platform().contacts->setContacts({});
                  pushPicker(nav, true, {});
              }});
    out.append(Scene{
        QStringLiteral("picker-add-by-phone"), true, [](auto& nav, auto&, const auto&) {
            auto* screen = pushPicker(nav, true, {});
            QTest::mouseClick(screen->addByPhoneButton(), Qt::LeftButton);
            testing_support::pump();
            // The click has to be processed before the field can be found. The search goes by
            // object name below the navigator, and typing is skipped if there is no such field.
            if (auto* field =
                    nav.template findChild<QLineEdit*>(QStringLiteral("contact_picker_field"))) {
                QTest::keyClicks(field, QStringLiteral("98111 11111"));
            }
        }});
    out.append(Scene{
        QStringLiteral("app-lock-gate"), false, [](auto& nav, auto& t, const auto&) {
            // The switch, the support and the hold are all in place before the gate exists, so it
            // starts locked with an open prompt.
            testing_support::await(AppPrefs::instance().init());
            testing_support::await(AppPrefs::instance().setAppLockEnabled(true));
            t.platform().deviceAuth->setSupport(true, true, {platform::BiometricKind::fingerprint});
            t.platform().deviceAuth->setHold(true);  // the prompt stays open: the cover shows
            nav.pushPage(new AppLockGate(standInChats()));
            nav.finishTransition();
        }});
    out.append(Scene{QStringLiteral("offline-banner"), false, [](auto& nav, auto& t, const auto&) {
                         // The connection is gone before the banner is built, so the strip belongs
                         // to its starting state.
                         t.platform().connectivity->set({platform::ConnectionKind::none});
                         nav.pushPage(new OfflineBanner(standInChats()));
                         nav.finishTransition();
                     }});
    return out;
}

// Runs several rounds because handling one event can post another. Deferred deletes are sent
// explicitly, since processing events outside a running event loop may leave them waiting.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testing_support::pump();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin when constructed. A value
    // already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The exit code is 2 without a folder argument, 1 if the folder cannot be made or no picture
    // is written, and 0 otherwise.
    if (argc < 2) {
        qWarning("usage: core_views_gallery <output folder>");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    views_testing::NoMotion noMotion;
    app.setFont(ui::Style::font(14));
    QCursor::setPos(-1000, -1000);  // no hover marks in the pictures
    // Removed with its contents at the end of main(), so the portrait stays readable for both
    // themes.
    QTemporaryDir work;
    const QString portrait = writePortrait(QDir(work.path()));

    int written = 0;
    for (const auto& [theme, palette] :
         {std::pair{QStringLiteral("light"), views_testing::lightPalette()},
          std::pair{QStringLiteral("dark"), views_testing::darkPalette()}}) {
        app.setPalette(palette);
        for (const Scene& scene : scenes()) {
            // A new environment for each scene, so that emptied contacts, a held prompt or a lost
            // connection do not carry over into the next picture.
            testing_support::TestEnvironment t;
            const views_testing::Colleagues people = views_testing::seedColleagues(t, portrait);
            if (scene.withAvatar) {
                // Awaited so that the portrait is in the cache before the picker first paints.
                testing_support::await(ui::NetworkImageCache::instance().load(QUrl(portrait)));
            }
            {
                // The inner block destroys the navigator and its pages while the environment they
                // use still exists.
                ui::Navigator nav;
                nav.resize(kWindow);
                nav.go(ui::Route{{}, [](const ui::RouteArgs&) { return standInChats(); }, {}});
                nav.show();
                settle();
                scene.build(nav, t, people);
                settle();
                const QString file =
                    out.filePath(scene.name + QLatin1Char('-') + theme + QStringLiteral(".png"));
                // Only pictures that were really saved are counted. The names join scene and
                // theme, as in picker-new-chat-light.png.
                if (nav.grab().save(file)) ++written;
                // Ends the prompt that the lock scene holds open, after the picture is taken and
                // while the gate still exists.
                t.platform().deviceAuth->release(false);
            }
            // Another round after the navigator is gone, so that deletes it left behind run before
            // the environment ends.
            settle();
        }
    }
    // With seven scenes in two themes a complete run writes 14 images.
    qInfo("wrote %d images to %s", written, qPrintable(out.path()));
    return written > 0 ? 0 : 1;
}
