// Pictures of the viewers, for looking at; not a check. Run with
//   QT_QPA_PLATFORM=offscreen features_tests --gtest_also_run_disabled_tests
//       --gtest_filter='ViewersGallery.*' (ZELQO_SHOTS names the folder; /tmp/viewers-shots else)
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTabBar>

#include "backend/local/functions/built_in.h"
#include "backend/local/local_backend.h"
#include "backend/storage.h"
#include "base/sandbox.h"
#include "chat_support.h"
#include "core/firestore/chats_repo.h"
#include "features/viewers/chat_media_screen.h"
#include "features/viewers/chat_media_state.h"
#include "features/viewers/desktop_doc_viewer.h"
#include "features/viewers/dicom_viewer_module.h"
#include "features/viewers/image_gallery_screen.h"
#include "features/viewers/office_viewer_screen.h"
#include "features/viewers/office_viewer_state.h"
#include "features/viewers/pdf_document_view.h"
#include "features/viewers/zoomable_network_image.h"
#include "platform/desktop_http_downloader.h"
#include "testing/shots.h"
#include "testing/wait.h"
#include "ui/navigator.h"

using testing_support::await;
using testing_support::waitUntil;

namespace {

// The gradient runs from a at the centre to b at a radius of width / 1.6. For 800 by 600 that is
// 500 pixels, just the distance to the corners, so the whole picture is shaded. The pale ellipse
// gives it a shape to recognise when it is scaled or cropped.
QByteArray png(QSize size, QColor a, QColor b) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(size.width() / 2.0, size.height() / 2.0, size.width() / 1.6);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(255, 255, 255, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(
        QRectF(size.width() * 0.3, size.height() * 0.25, size.width() * 0.4, size.height() * 0.5));
    p.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// The painter keeps its own copy of the font, so each change of size needs another setFont. At the
// writer's default 1200 dots per inch the lines stand a quarter of an inch apart, and the last one
// sits at 1600 + 29 * 300 = 10300, still on the page.
QByteArray pdf() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter p(&writer);
    QFont font = p.font();
    font.setPointSize(16);
    p.setFont(font);
    for (int page = 0; page < 3; ++page) {
        // The writer already has its first page once painting begins; a call for page 0 would
        // leave a blank sheet in front.
        if (page) writer.newPage();
        p.drawText(600, 900, QStringLiteral("Discharge summary — page %1").arg(page + 1));
        font.setPointSize(10);
        p.setFont(font);
        for (int line = 0; line < 30; ++line)
            p.drawText(600, 1600 + line * 300,
                       QStringLiteral("Observations stable; plan reviewed with the team, line %1.")
                           .arg(line + 1));
        // Back to the heading's size for the next page, since the body lines left the font at 10.
        font.setPointSize(16);
        p.setFont(font);
    }
    // Ending the painter writes the tail of the PDF into the buffer; bytes taken before this would
    // be an incomplete document.
    p.end();
    return buffer.data();
}

// Each picture starts from a direct chat between the two members, with asha as the one looking.
// The downloader is put into her environment before a test builds a page.
class ViewersGallery : public chat_testing::TwoMembers {
protected:
    ViewersGallery() : shots(QStringLiteral("/tmp/viewers-shots")) {
        chat = directChat();
        asha.env().provide<platform::HttpDownloader>(
            std::make_shared<platform::DesktopHttpDownloader>());
    }

    // Uploads the bytes under the chat's folder and gives back their download address. The upload
    // is awaited first, because the address is asked for the stored object. The path is made of
    // chat and name alone, so two files in one test need different names.
    QString store(const QString& name, const QByteArray& bytes) {
        auto scope = asha.scope();
        const QString path = QStringLiteral("chat_attachments/%1/%2").arg(chat, name);
        await(asha.backend().storage().putData(path, bytes, backend::UploadMetadata{})->result());
        return await(asha.backend().storage().downloadUrl(path));
    }

    // The page on a navigator of its own, as a pushed full-screen page.
    void shoot(QWidget* page, const QString& name, const std::function<bool()>& ready = {}) {
        ui::Navigator nav;
        nav.resize(520, 760);
        // Without a transition the page stands in its final place at once, and the picture cannot
        // catch it half way in.
        nav.pushPage(page, ui::PageOptions{ui::PageTransition::None});
        nav.show();
        // The outcome of this wait is not looked at: a page that never gets ready is still
        // photographed, as it then stands. Pages with no ready condition get only the fixed wait
        // below, whose predicate is never true and so uses up its whole limit.
        if (ready) waitUntil(ready, 20000);
        // Pages are rendered on a worker thread: give them a moment (a picture, not a check).
        waitUntil([] { return false; }, 1500);
        // Saves the navigator rather than the page, so the picture has the size set above. Callers
        // do not touch the page after this call, as the navigator it was pushed on ends here.
        shots.save(name, &nav);
    }

    testing_support::Shots shots;
    QString chat;
};

// Builds the message in memory only; nothing is written to the chat, and the chat id is a fixed
// "c". The id comes from the name, so messages with equal names share an id unless the caller
// changes it.
FsMessage attachment(FsMsgType type, const QString& name, const QString& url) {
    FsMessage m;
    m.id = QStringLiteral("m-") + name;
    m.chatId = QStringLiteral("c");
    m.type = type;
    m.attachmentName = name;
    m.attachmentUrl = url;
    return m;
}

TEST_F(ViewersGallery, DISABLED_Pages) {
    auto scope = asha.scope();
    const QString pdfUrl = store(QStringLiteral("summary.pdf"), pdf());
    auto* pdfPage = new DesktopDocViewer(
        attachment(FsMsgType::Doc, QStringLiteral("Discharge summary.pdf"), pdfUrl));
    // The cast gives null as long as the body is some other widget, so the wait covers the time
    // before the PDF view exists as well as its loading. A failed load also ends the wait, and the
    // failure is then what the picture shows.
    shoot(pdfPage, QStringLiteral("doc-pdf"), [pdfPage] {
        auto* view = qobject_cast<PdfDocumentView*>(pdfPage->body());
        return view && view->state() != PdfDocumentView::State::Loading;
    });
    // A text file stands for a kind the viewer does not display. There is no loading state to wait
    // for, so no condition is passed.
    shoot(new DesktopDocViewer(attachment(FsMsgType::Doc, QStringLiteral("notes.txt"),
                                          store(QStringLiteral("notes.txt"), "hi"))),
          QStringLiteral("doc-unsupported"));
    auto* image = new DesktopDocViewer(
        attachment(FsMsgType::Image, QStringLiteral("film.png"),
                   store(QStringLiteral("film.png"),
                         png({900, 700}, QColor(0x9a, 0xa4, 0xae), QColor(0x14, 0x18, 0x1c)))));
    shoot(image, QStringLiteral("doc-image"), [image] {
        auto* view = qobject_cast<ZoomableNetworkImage*>(image->body());
        return view && view->state() != ZoomableNetworkImage::State::Loading;
    });

    QList<FsMessage> images;
    // The hues are 0, 90 and 180, so red, green and cyan pictures show at a glance which page is
    // on screen.
    for (int i = 0; i < 3; ++i) {
        FsMessage m =
            attachment(FsMsgType::Image, QString(),
                       store(QStringLiteral("p%1.png").arg(i),
                             png({800, 600}, QColor::fromHsv(i * 90, 80, 220), Qt::black)));
        // The helper set the name to an empty string; reset makes it absent instead. The id needs
        // replacing too, since an empty name gave all three messages the same "m-".
        m.attachmentName.reset();
        m.id = QStringLiteral("p%1").arg(i);
        images.append(m);
    }
    // Opening at index 1 of 3 puts the gallery on a picture with a neighbour on both sides.
    auto* gallery = new ImageGalleryScreen(images, 1);
    // The page is checked for null before its state is asked, so the condition can be polled
    // before that page is there.
    shoot(gallery, QStringLiteral("gallery"), [gallery] {
        return gallery->page(1) &&
               gallery->page(1)->state() != ZoomableNetworkImage::State::Loading;
    });
}

TEST_F(ViewersGallery, DISABLED_Office) {
    // With an empty converter program the screen is expected to end in its error body, which the
    // first picture waits for. The setting is global to the process, so it is put back to nullopt
    // before the loading picture.
    backend::local::setOfficeConverterProgram(QString());
    const QString url = store(QStringLiteral("q3.xlsx"), "PK");
    auto scope = asha.scope();
    // The screen gets the same chat id and message id as this document, so the two must be changed
    // together.
    put(QStringLiteral("chats/%1/messages/o1").arg(chat),
        {{QStringLiteral("senderId"), a},
         {QStringLiteral("type"), QStringLiteral("doc")},
         {QStringLiteral("attachmentUrl"), url},
         {QStringLiteral("attachmentName"), QStringLiteral("Q3 report.xlsx")}});
    auto* error =
        new OfficeViewerScreen(url, QStringLiteral("Q3 report.xlsx"), chat, QStringLiteral("o1"));
    shoot(error, QStringLiteral("office-error"),
          [error] { return error->state()->body() == OfficeViewerState::Body::Error; });
    backend::local::setOfficeConverterProgram(std::nullopt);
    // Loading: a call that never answers.
    asha.backend().localFunctions().registerFunction(
        QStringLiteral("generateOfficePreviewNow"),
        [](backend::local::FunctionContext, backend::Fields) {
            // The promise is a parameter, not a capture: a coroutine keeps its parameters in its
            // own frame, while captures would go with the temporary lambda as soon as this call
            // returns.
            return [](base::Promise<void> never) -> QCoro::Task<backend::Fields> {
                co_await never;
                co_return backend::Fields{};
            }(base::Promise<void>());
        });
    // The screen stays in its loading state by design, so there is nothing to wait for but the
    // fixed time.
    shoot(new OfficeViewerScreen(url, QStringLiteral("Q3 report.xlsx"), chat, QStringLiteral("o1")),
          QStringLiteral("office-loading"));
}

// What the member sees where another member's file cannot be opened safely here.
TEST_F(ViewersGallery, DISABLED_Refusals) {
    const QString url = store(QStringLiteral("ward.docx"), "PK");
    auto scope = asha.scope();
    put(QStringLiteral("chats/%1/messages/o2").arg(chat),
        {{QStringLiteral("senderId"), a},
         {QStringLiteral("type"), QStringLiteral("doc")},
         {QStringLiteral("attachmentUrl"), url},
         {QStringLiteral("attachmentName"), QStringLiteral("Ward list.docx")}});
    // The sandbox is taken away while the converter is set to a program that exists, so the error
    // comes from the missing sandbox and not from a missing converter. Both settings must stay
    // until the picture is taken.
    base::Sandbox::setProgram(QString());
    backend::local::setOfficeConverterProgram(QStringLiteral("/usr/bin/true"));
    auto* office =
        new OfficeViewerScreen(url, QStringLiteral("Ward list.docx"), chat, QStringLiteral("o2"));
    shots.page(QStringLiteral("office-no-sandbox"), office,
               [office] { return office->state()->body() == OfficeViewerState::Body::Error; });
    backend::local::setOfficeConverterProgram(std::nullopt);
    base::Sandbox::setProgram(std::nullopt);

    const QString scan = store(QStringLiteral("ct.dcm"), "x");
    // A module path that leads nowhere keeps the DICOM viewer from starting. The scan's single
    // byte "x" is therefore enough, as it is never shown.
    DicomViewerModule::setPath(QStringLiteral("/nonexistent/zelqo-dicom-web.so"));
    shots.page(
        QStringLiteral("dicom-viewer-cannot-start"),
        new DesktopDocViewer(attachment(FsMsgType::Dicom, QStringLiteral("CT chest.dcm"), scan)));
    DicomViewerModule::setPath(std::nullopt);
}

TEST_F(ViewersGallery, DISABLED_ChatMedia) {
    sendText(asha, chat, QStringLiteral("Guidelines: https://example.org/guidelines/sepsis-2026"));
    // The scheme in capitals and the words after the link show whether links are found in any case
    // and cut off at the right place.
    sendText(ben, chat,
             QStringLiteral("Slides from grand rounds HTTPS://example.org/rounds and more"));
    // The type doubles as the message id, so each type can appear only once here; a second entry
    // would write over the first. Only the image needs real picture bytes, the others are stored
    // as a single "x".
    for (const auto& [type, name] :
         {std::pair{"image", "film.png"}, std::pair{"video", "clip.mp4"},
          std::pair{"doc", "Discharge summary.pdf"}, std::pair{"dicom", "CT chest.dcm"},
          std::pair{"audio", "voice-note.m4a"}}) {
        const QString url = QString::fromLatin1(type) == QLatin1String("image")
                                ? store(QString::fromLatin1(name),
                                        png({400, 400}, QColor(0x7a, 0x90, 0xa0), Qt::black))
                                : store(QString::fromLatin1(name), "x");
        put(QStringLiteral("chats/%1/messages/%2").arg(chat, QString::fromLatin1(type)),
            {{QStringLiteral("senderId"), a},
             {QStringLiteral("type"), QString::fromLatin1(type)},
             {QStringLiteral("attachmentUrl"), url},
             {QStringLiteral("attachmentName"), QString::fromLatin1(name)},
             {QStringLiteral("createdAt"), backend::Value::serverTimestamp()},
             {QStringLiteral("isDeleted"), false}});
    }
    // A photo that names a local file shows the broken-picture cell, not the file.
    put(QStringLiteral("chats/%1/messages/local").arg(chat),
        {{QStringLiteral("senderId"), b},
         {QStringLiteral("type"), QStringLiteral("image")},
         {QStringLiteral("attachmentUrl"), QStringLiteral("file:///etc/hosts")},
         {QStringLiteral("attachmentName"), QStringLiteral("hosts.png")},
         {QStringLiteral("createdAt"), backend::Value::serverTimestamp()},
         {QStringLiteral("isDeleted"), false}});
    auto scope = asha.scope();
    auto* both = new ChatMediaScreen(chat, QStringLiteral("Ben Okafor"));
    shots.page(QStringLiteral("media-grid"), both, [both] { return !both->isLoading(); });
    // Each tab gets a new screen, because shoot takes its page for good. The tab is chosen before
    // the page is shown, and the picture waits until that screen has loaded.
    for (int tab = 0; tab < 3; ++tab) {
        auto* screen = new ChatMediaScreen(chat, QStringLiteral("Ben Okafor"));
        screen->tabs()->setCurrentIndex(tab);
        shoot(screen, QStringLiteral("media-tab%1").arg(tab),
              [screen] { return !screen->isLoading(); });
    }
}

}  // namespace
